// Benchmarks are no product code: not looked at.
void Test(const QString& path) {
    QFile::remove(path);
}
