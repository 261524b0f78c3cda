// A fixture of scripts/check-file-writes (never compiled): files written and programs started
// under other names than the calls' own (an alias, a macro, a pointer, a cast, a class of its
// own); each line marked "expect" holds what the check must name, by the rules given.
#include <unistd.h>
#include <QDesktopServices>
#include <QImageWriter>
#include <QProcess>
#include <filesystem>
namespace s = std;                  // expect: namespace-alias
namespace stdfs = std::filesystem;  // expect: namespace-alias
namespace fs = std::filesystem;
using std::filesystem::remove_all;  // expect: namespace-alias
#define SHELL std::system           // expect: program-start
#define RUN system                  // expect: program-start
#define GONE unlink                 // expect: function-pointer
#define CALL(f, x) f(x)

class Runner : public QObject, public QProcess {  // expect: program-start
public:
    void go() { start(); }
};

void Aliases(const char* p, QObject* object, QIODevice* device) {
    CALL(system, p);                      // expect: program-start
    CALL(unlink, p);                      // expect: function-pointer
    auto run = &std::system;              // expect: program-start
    int (*spawn)(const char*) = ::popen;  // expect: program-start
    auto start = execv;                   // expect: program-start
    {
        using namespace std::filesystem;  // expect: namespace-alias
        create_directories(p);
    }
    fs::remove_all(p);                                // expect: filesystem
    qobject_cast<QProcess*>(object)->start();         // expect: program-start
    static_cast<QProcess*>(device)->startDetached();  // expect: program-start
    auto shared = std::make_shared<QProcess>();
    shared->start();                                    // expect: program-start
    QDir::home().remove("x");                           // expect: qdir
    QDir::temp().rename("a", "b");                      // expect: qdir
    syscall(59, p, nullptr, nullptr);                   // expect: syscall expect: program-start
    QDesktopServices::openUrl(QUrl::fromLocalFile(p));  // expect: program-start
    QImageWriter writer(QString::fromLocal8Bit(p));     // expect: image-save
    const QLocale locale = QLocale::system();
    const bool same = p == nullptr;
}
