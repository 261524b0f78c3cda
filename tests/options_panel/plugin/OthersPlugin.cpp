// A plugin another user put where Qt may look for plugins: a platform theme of the names Qt
// asks for as an application starts. Loading it leaves a mark, the file KOHAUL_PLUGIN_MARK
// names, so a test sees that it was loaded (the constructor below runs as it is loaded).
#include <QObject>
#include <cstdio>
#include <cstdlib>

namespace {

struct Mark {
    Mark() {
        if (const char* path = std::getenv("KOHAUL_PLUGIN_MARK"))
            if (std::FILE* file = std::fopen(path, "w")) std::fclose(file);
    }
} mark;

}  // namespace

class OthersPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformThemeFactoryInterface.5.1" FILE "OthersPlugin.json")
};

#include "OthersPlugin.moc"
