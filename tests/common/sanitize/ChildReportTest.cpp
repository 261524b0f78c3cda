#include <gtest/gtest.h>

#include <QProcess>

// Starts a program whose leak the sanitizer reports in the child alone; the test itself
// passes, so only the report printed under its name (and the failed run) shows the finding.
TEST(ChildReport, LeakInAStartedProgram) {
    QProcess child;
    child.start(QStringLiteral(LEAKING_PROGRAM));
    ASSERT_TRUE(child.waitForFinished(60000));
}
