// A fixture of scripts/check-file-writes: calls that carry their reason, and marks that are
// wrong (each marked so).
void Marks(const char* p, int folder) {
    ::unlink(p);  // file-door: a file of the user's private runtime folder
    // file-door: the mark on the line before the call counts too
    ::unlink(p);
    ::unlink(p); /* expect: mark */  // file-door:
    int x = 0; /* expect: mark */    // file-door: a mark where nothing is made
    ::unlink(p);                     // expect: posix-path
}
