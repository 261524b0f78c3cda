// file-door-file: the fixture's writer: every call of this file is where such calls belong.
void Write(const char* p, int folder) {
    ::openat(folder, "x", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    ::renameat(folder, "x", folder, "y");
    ::unlink(p);
}
