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
