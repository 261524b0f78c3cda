#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "tests/unload_support/UnloadTestSupport.h"

// What the tests of the conversions and the last-unload files share: one logger in slot
// 1 with its output tree in the install folder, the unload window, and record lines as
// the loggers send them.
namespace converttest {

// The program text of the tests' loggers: schedule A has two channels, B one, C none.
extern const QString kProgramText;

class ConvertTest : public unloadtest::UnloadTest {
protected:
    ConvertTest();
    ~ConvertTest() override;

    // Slot 1 becomes a logger of that model, its folder out/Site/ with html/, every
    // schedule a CSV schedule with an HTML page of htmlRows rows.
    void Logger(const QString& model, int htmlRows = 10);

    QString loggerDir() const;
    QString baseDir() const;
    // A file below the logger's folder, and its bytes ("" when missing).
    QString path(const QString& name) const { return loggerDir() + name; }
    QByteArray read(const QString& fullPath) const;
    bool exists(const QString& fullPath) const;
    // Writes the lines, each followed by CR LF, one byte a character (as a logger sends them),
    // into a new file as the run writes one.
    void write(const QString& fullPath, const QStringList& lines) const;
    // Appends the bytes as the run appends to its files (the file made when missing): what
    // reads it back finds the file written, as long as written.
    void append(const QString& fullPath, const QByteArray& bytes) const;
};

// The lines, each followed by CR LF, one byte a character.
QByteArray CrLf(const QStringList& lines);

// A job-based record, "D,1,n,time,1;L,count,v1,...;LLLL;ABCD", its length field LLLL the
// number of characters before it (one more with badLength).
QString JobRecord(const QString& time, QChar letter, const QStringList& values, bool badLength = false);
// The end-of-data line of a job-based unload.
QString JobEndRecord(const QString& time, QChar letter);

}  // namespace converttest
