// A fixture of scripts/check-file-writes (never compiled): programs started other than through
// platform's launcher, each line marked "expect" by the rule the check must name it by.
#include <spawn.h>
#include <unistd.h>
#include <QProcess>

void Programs(const QString& program, char* const* argv, char* const* envp) {
    QProcess process;
    process.setProgram(program);
    process.start();                       // expect: program-start
    process.startDetached();               // expect: program-start
    QProcess::startDetached(program, {});  // expect: program-start
    auto other = std::make_unique<QProcess>();
    other->start(program, QStringList());  // expect: program-start
    pid_t pid;
    posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp);  // expect: program-start
    posix_spawnp(&pid, "ls", nullptr, nullptr, argv, envp);    // expect: program-start
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    execv(argv[0], argv);                         // expect: program-start
    ::execve(argv[0], argv, envp);                // expect: program-start
    fexecve(3, argv, envp);                       // expect: program-start
    syscall(SYS_execveat, 3, "", argv, envp, 0);  // expect: program-start
    QTimer timer;
    timer.start(100);
    process.waitForStarted();
    // program-door: a start that carries its reason, alone on the line before
    process.start();
    process.start();               // program-door: a start that carries its reason on its line
    int x = 0; /* expect: mark */  // program-door: a mark where nothing is started
}
