// comports.ini as the serial ports read it: every port gets one device path, the file's
// own for a port it names, else the default one.
#include "platform/ComPortMap.h"
#include "tests/fuzz/panel/PanelFuzz.h"

using panelfuzz::Require;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    panelfuzz::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    panelfuzz::ResetProgram();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    panelfuzz::WriteFile(QStringLiteral("comports.ini"), bytes);
    platform::SetComPortMapFolder(panelfuzz::Folder());
    for (int port = 1; port <= 16; ++port) {
        const QString device = platform::ComPortDevice(port);
        Require(!device.isEmpty() && device == device.trimmed(), "a port has a device path", device);
        Require(!device.contains(QLatin1Char('\n')) && !device.contains(QLatin1Char('\r')),
                "a path is one line");
        Require(device == QStringLiteral("/dev/ttyS%1").arg(port - 1) ||
                    QString::fromUtf8(bytes).contains(device) || QString::fromLatin1(bytes).contains(device),
                "a path is the default or the file's", device);
    }
    return 0;
}
