// Prints the qt.conf the programs carry in their resources (:/qt/etc/qt.conf), which Qt
// reads before any qt.conf beside the executable: every path of Qt's library as it was
// built, absolute, as the library gives it where no qt.conf is read. Run at build time,
// before any application object exists, when Qt looks for no qt.conf of a folder.
#include <QLibraryInfo>
#include <QString>
#include <cstdio>

int main() {
    const struct {
        QLibraryInfo::LibraryPath path;
        const char* key;
    } entries[] = {
        {QLibraryInfo::PrefixPath, "Prefix"},
        {QLibraryInfo::DocumentationPath, "Documentation"},
        {QLibraryInfo::HeadersPath, "Headers"},
        {QLibraryInfo::LibrariesPath, "Libraries"},
        {QLibraryInfo::LibraryExecutablesPath, "LibraryExecutables"},
        {QLibraryInfo::BinariesPath, "Binaries"},
        {QLibraryInfo::PluginsPath, "Plugins"},
        {QLibraryInfo::QmlImportsPath, "QmlImports"},
        {QLibraryInfo::ArchDataPath, "ArchData"},
        {QLibraryInfo::DataPath, "Data"},
        {QLibraryInfo::TranslationsPath, "Translations"},
        {QLibraryInfo::ExamplesPath, "Examples"},
        {QLibraryInfo::TestsPath, "Tests"},
        {QLibraryInfo::SettingsPath, "Settings"},
    };
    std::printf("[Paths]\n");
    for (const auto& entry : entries) {
        const QString path = QLibraryInfo::path(entry.path);
        // A path the library does not give whole would be taken as one below the executable.
        if (!path.startsWith(QLatin1Char('/'))) {
            std::fprintf(stderr, "qt-conf-paths: Qt gives %s as %s, no absolute path\n", entry.key,
                         qPrintable(path));
            return 1;
        }
        std::printf("%s=%s\n", entry.key, path.toUtf8().constData());
    }
    return 0;
}
