#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "tests/common/TestEnv.h"

namespace settingstest {

// A test of the settings files: its own home and install folder (AppPath), every logger
// slot free with its start values, the flags down, an empty logger list, no settings
// windows, no language table.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The file's text with its CR LF line ends shown as "|" (a missing CR shows as "\n").
    QString fileLines(const QString& name) const;
    // From now on the per-user password key can be neither read nor made: a file stands
    // where its folder would be (the tests run as root, so permissions would not stop it).
    void blockPasswordKey() const;

    testenv::TempHome home;
};

// A record of the given fields, each followed by ",".
QString Record(const QStringList& fields);
// The 93 fields of a job-based logger with a distinct value in every field; field 73 is
// the given password text.
QStringList JobLoggerFields(const QString& passwordField);

}  // namespace settingstest
