#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/Dialogs.h"
#include "tests/common/TestEnv.h"

// The unload utility as the delivery finds it after a logger's unload: logger slot 1
// current, messages going to recorded boxes and to kohaul.log in the test's own install
// folder, program ends recorded, and a time scale at which the fixed pauses of a
// dialogue still let a loopback connection come up.
namespace deliverytest {

class DeliveryTest : public ::testing::Test {
protected:
    DeliveryTest();
    ~DeliveryTest() override;

    QStringList BoxTexts() const;
    // Slot 1 as a logger's unload leaves it for the delivery: key, model, description,
    // its output folder (below the install folder) and no schedule selected or with data.
    void UseLogger(const QString& key, const QString& model, const QString& description,
                   const QString& loggerFolder);
    // A selected CSV schedule of slot 1; with data, its data file holds the bytes.
    QString UseSchedule(int index, const QString& fileName, const QByteArray& bytes, bool hasData = true);
    QString Log() const;
    // Writes the file into the install folder and returns its full path.
    QString WriteFile(const QString& name, const QByteArray& bytes);

    testenv::TempHome home;
    platform::Dialogs::ScriptedResponder boxes;
    std::vector<int> ends;

private:
    double oldScale_;
};

}  // namespace deliverytest
