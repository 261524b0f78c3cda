// program-door-file: the fixture's launcher: every program of this file is started here.
void Launch(char* const* argv, char* const* envp) {
    pid_t pid;
    posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp);
}
