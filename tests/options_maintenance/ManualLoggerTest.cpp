// The manual setup window against the logger simulator: adding a logger by hand for each
// link and reading found.ini back, change mode, Cancel, and the Test over TCP, a
// pseudo-terminal and the fake serial line with a modem in front of the logger.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <memory>

#include "library/frmTaskbar.h"
#include "library/modAppPath.h"
#include "library/modEmailList.h"
#include "library/modEthernet.h"
#include "library/modFoundIni.h"
#include "library/modLanguage.h"
#include "library/modMaintenanceState.h"
#include "library/modMessages.h"
#include "library/modOptions.h"
#include "library/modPanelState.h"
#include "library/modRS232.h"
#include "library/modReply.h"
#include "library/modVeloMinerSettings.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/maintenance/frmAddVeloMiner.h"
#include "options/maintenance/modAddVeloMiner.h"
#include "options/maintenance/modConnect.h"
#include "options/panel/frmMessages.h"
#include "options/panel/frmOptions.h"
#include "platform/ComPortMap.h"
#include "platform/EndProgram.h"
#include "platform/FakeSerial.h"
#include "tests/common/ProgramRun.h"
#include "tests/library/DialogueTestSupport.h"
#include "tests/options_panel/StartUpTestSupport.h"
#include "tests/sim/FakeSerialTransport.h"
#include "tests/sim/ModemStage.h"
#include "tests/sim/TcpTransport.h"

namespace {

using dialoguetest::DialogueTest;
using dialoguetest::SimLogger;
namespace vm = modVeloMinerSettings;
namespace add = modAddVeloMiner;
namespace dlg = platform::Dialogs;

class ManualLogger : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        add::Reset();
        modOptions::AvailablePorts = QStringLiteral("1,3,");
    }
    void TearDown() override {
        if (window) window->close();
        modRS232::CloseComPort();
        UnloadVeloMinerForms();
        add::Reset();
        DialogueTest::TearDown();
    }

    frmAddVeloMiner* open(bool changeMode) {
        window = ShowAddVeloMiner(changeMode);
        return window;
    }
    // The slots as found.ini holds them now.
    void readBack() {
        for (int s = 1; s <= vm::kSlots; ++s)
            vm::ClearVeloMinerSlot(s);
        modFoundIni::ReadFoundIni();
        for (int s = 1; s <= vm::kSlots; ++s)
            vm::ParseVeloMinerSettings(s);
    }
    QStringList boxTexts() const {
        QStringList texts;
        for (const auto& box : responder.boxes())
            texts << box.text;
        return texts;
    }
    // A serial logger stored in the slot, at 9600 baud with 8 data bits and 1 stop bit.
    struct SerialLogger {
        const char* port;
        const char* model;
        const char* serial;
        const char* key;
        const char* description = "";
        const char* parity = "None";
        const char* flow = "NOFC";
    };
    static void StoreSerialLogger(int slot, const SerialLogger& l) {
        vm::PortOrAddress[slot] = QLatin1String(l.port);
        vm::Model[slot] = QLatin1String(l.model);
        vm::SerialNumber[slot] = QLatin1String(l.serial);
        vm::BaudOrPhone[slot] = QStringLiteral("9600");
        vm::ParityOrModemInit[slot] = QLatin1String(l.parity);
        vm::DataBitsOrModemBaud[slot] = QStringLiteral("8");
        vm::StopBits[slot] = QStringLiteral("1");
        vm::FlowControl[slot] = QLatin1String(l.flow);
        vm::Description[slot] = QLatin1String(l.description);
        vm::LoggerKey[slot] = QLatin1String(l.key);
        vm::SettingsRecords[slot] = vm::BuildVeloMinerRecord(slot);
    }
    // Slot 1 holds another logger, with its own password, and is the current one.
    void anotherLogger() {
        vm::Model[1] = QStringLiteral("VX43");
        vm::PortOrAddress[1] = QStringLiteral("9");
        vm::BaudOrPhone[1] = QStringLiteral("9600");
        vm::StopBits[1] = QStringLiteral("1");
        vm::LoggerPassword[1] = QStringLiteral("secret");
        vm::LoggerKey[1] = QStringLiteral("::2");
        vm::SettingsRecords[1] = vm::BuildVeloMinerRecord(1);
        vm::CurrentVeloMiner = 1;
    }

    QPointer<frmAddVeloMiner> window;
};

TEST_F(ManualLogger, OpensWithItsListsAndDefaults) {
    frmAddVeloMiner* w = open(false);
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" Add a veloMiner"));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(modMaintenanceState::AddFormOpen);
    EXPECT_EQ(w->cbxModel->count(), 13);
    EXPECT_EQ(w->cbxModel->currentText(), QStringLiteral("VX42"));
    EXPECT_TRUE(w->cbxSeries->isHidden());
    EXPECT_EQ(w->cbxPort->count(), 2);
    EXPECT_EQ(w->cbxModemPort->currentText(), QStringLiteral("1"));
    EXPECT_EQ(w->cbxBaud->currentText(), QStringLiteral("4800"));
    EXPECT_EQ(w->cbxModemBaud->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(w->cbxParity->currentText() + w->cbxDataBits->currentText() + w->cbxStopBits->currentText() +
                  w->cbxFlowControl->currentText(),
              QStringLiteral("None81NOFC"));
    EXPECT_TRUE(w->fraComPort->isVisible());
    EXPECT_FALSE(w->cmdResetModem->isVisible());
    w->cbxModel->setCurrentText(QStringLiteral("VX722"));
    EXPECT_TRUE(w->cbxSeries->isVisible());
    EXPECT_EQ(w->cbxSeries->currentText(), QStringLiteral("Series 3"));
    w->optDialup->click();
    EXPECT_TRUE(w->fraDialup->isVisible());
    EXPECT_TRUE(w->cmdResetModem->isVisible());
    EXPECT_TRUE(add::DialupSelected);
    w->optEthernet->click();
    EXPECT_TRUE(w->fraEthernet->isVisible());
    EXPECT_FALSE(w->txtPassword->isVisible());
    EXPECT_TRUE(add::EthernetSelected && !add::DialupSelected);

    // Only the digits 0 to 9 are taken as they are typed: no letter, no other script's digit.
    w->txtConnectionTimeout->clear();
    for (const QChar ch : QStringLiteral("1x\u0663\u06F52")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(w->txtConnectionTimeout, &key);
    }
    EXPECT_EQ(w->txtConnectionTimeout->text(), QStringLiteral("12"));
}

// The time-out box holds digits only, pasted ones too; OK stores no time-out kohaul cannot
// read (it would pass the logger over on every unload), and says which it takes.
TEST_F(ManualLogger, TheTimeOutBoxTakesDigitsOnlyAndOkRefusesOneKohaulCannotRead) {
    frmAddVeloMiner* w = open(false);
    ASSERT_TRUE(testenv::Click(w->optEthernet));
    w->txtIP->setText(QStringLiteral("10.1.1.5"));
    w->txtTCPPort->setText(QStringLiteral("502"));
    QLineEdit* box = w->txtConnectionTimeout;
    const auto type = [box](const QString& digits) {
        box->setFocus();
        box->selectAll();
        for (const QChar c : digits)
            testenv::Key(box, Qt::Key_0 + c.digitValue(), QString(c));
    };

    // A paste is taken without what the box cannot hold, also over selected text; a key is
    // a key, also over a selection: refused without a word when the box cannot hold it. One
    // character pasted or dropped is a paste all the same.
    const QString leftOutX = QStringLiteral(
        "The pasted text was taken into the Connection Timeout box without \"x\", which it "
        "cannot hold.     ");
    const QString notTakenX =
        QStringLiteral("The pasted text was not taken: the Connection Timeout box cannot hold \"x\".     ");
    struct Edit {
        const char* name;
        const char* before;
        int selectionStart;
        int selectionLength;
        const char* pasted;  // or the key typed
        const char* typed;
        const char* shown;
        const char* selected;  // afterwards
        QStringList boxes;
        bool dropped = false;  // the pasted text is dragged in from another program
    };
    const Edit edits[] = {
        {"a paste into the empty box", "", 0, 0, "1x2", nullptr, "12", "", {leftOutX}},
        {"a paste over all of the text", "1234", 0, 4, "1x4", nullptr, "14", "", {leftOutX}},
        {"a paste over part of it", "1234", 1, 2, "9x9", nullptr, "1994", "", {leftOutX}},
        {"a letter typed over a selection", "1234", 1, 2, nullptr, "x", "1234", "23", {}},
        {"a digit typed over a selection", "1234", 1, 2, nullptr, "5", "154", "", {}},
        {"one character pasted", "1234", 4, 0, "x", nullptr, "1234", "", {notTakenX}},
        {"one character dropped", "1234", 4, 0, "x", nullptr, "1234", "", {notTakenX}, true},
        {"text dropped", "", 0, 0, "1x2", nullptr, "12", "", {leftOutX}, true},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        responder.clear();
        box->setText(QString::fromUtf8(e.before));
        box->setFocus();
        box->setSelection(e.selectionStart, e.selectionLength);
        if (e.dropped) {
            QMimeData dragged;
            dragged.setText(QString::fromUtf8(e.pasted));
            QDragEnterEvent enter(box->rect().center(), Qt::CopyAction, &dragged, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(box, &enter);
            QDropEvent drop(QPointF(box->rect().center()), Qt::CopyAction, &dragged, Qt::LeftButton,
                            Qt::NoModifier);
            QCoreApplication::sendEvent(box, &drop);
        } else if (e.pasted) {
            QApplication::clipboard()->setText(QString::fromUtf8(e.pasted));
            testenv::Key(box, Qt::Key_V, QString(), Qt::ControlModifier);
        } else {
            testenv::Key(box, Qt::Key_unknown, QLatin1String(e.typed));
        }
        EXPECT_EQ(box->text(), QString::fromUtf8(e.shown));
        EXPECT_EQ(box->selectedText(), QString::fromUtf8(e.selected)) << "a refused key changes nothing";
        EXPECT_EQ(boxTexts(), e.boxes);
    }

    // A paste longer than a time-out may be is refused whole with a word, never cut to fit.
    responder.clear();
    box->setText(QStringLiteral("3"));
    box->setFocus();
    box->end(false);
    QApplication::clipboard()->setText(QString(1 << 20, QLatin1Char('7')));
    testenv::Key(box, Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_TRUE(box->text() == QStringLiteral("3")) << box->text().size() << " characters";
    EXPECT_EQ(boxTexts(),
              QStringList{QStringLiteral("The pasted text was not taken: the Connection Timeout box "
                                         "holds at most 5 digits.     ")});

    const QByteArray found = home.readFile(QStringLiteral("found.ini"));
    for (const QString& seconds : {QStringLiteral("40000"), QStringLiteral("0"), QStringLiteral("32768")}) {
        SCOPED_TRACE(seconds.toStdString());
        responder.clear();
        type(seconds);
        ASSERT_EQ(box->text(), seconds);
        ASSERT_TRUE(testenv::Click(w->cmdOk));
        EXPECT_EQ(boxTexts(),
                  QStringList{QStringLiteral("The Connection Timeout \"") + seconds +
                              QStringLiteral("\" is not one KoHaul can use: it takes a whole number "
                                             "of seconds from 1 to 32767.     ")});
        EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), found);
        ASSERT_TRUE(window && window->isVisible()) << "the window stays open";
    }

    // The longest kohaul reads is stored.
    responder.clear();
    type(QStringLiteral("32767"));
    ASSERT_TRUE(testenv::Click(w->cmdOk));
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(u'\n').toStdString();
    readBack();
    EXPECT_EQ(vm::ConnectionTimeout[1], QStringLiteral("32767"));
}

// The serial number and password boxes take at most 9 and 10 characters from the user: a key
// past them does nothing, and a paste that would go past them is refused whole with a word,
// never cut to fit.
TEST_F(ManualLogger, TheSerialAndPasswordBoxesRefuseAPasteTheyCannotHoldWithAWord) {
    frmAddVeloMiner* w = open(false);
    const auto refused = [](const char* box, int most) {
        return QStringList{QStringLiteral("The pasted text was not taken: the %1 box holds at most %2 "
                                          "characters.     ")
                               .arg(QLatin1String(box))
                               .arg(most)};
    };
    const auto lineBreak = [](const char* box) {
        return QStringList{QStringLiteral("The pasted text was taken into the %1 box without a line break, "
                                          "which it cannot hold.     ")
                               .arg(QLatin1String(box))};
    };
    struct Edit {
        const char* name;
        QLineEdit* box;
        const char* before;
        const char* pasted;  // or the key typed
        const char* typed;
        const char* shown;
        QStringList boxes;
    };
    const Edit edits[] = {
        {"a serial number too long", w->txtSerial, "", "123456789AB", nullptr, "", refused("Serial", 9)},
        {"a serial number that fits", w->txtSerial, "", "123456789", nullptr, "123456789", {}},
        {"a key in a full serial box", w->txtSerial, "123456789", nullptr, "0", "123456789", {}},
        {"a password too long", w->txtPassword, "pw", "PASSWORD1234", nullptr, "pw", refused("Password", 10)},
        {"a password that fits", w->txtPassword, "pw", "PASSWORD", nullptr, "pwPASSWORD", {}},
        {"a serial number on two lines", w->txtSerial, "", "1234\r\n56", nullptr, "123456",
         lineBreak("Serial")},
        {"a password on two lines", w->txtPassword, "", "pass\nword", nullptr, "password",
         lineBreak("Password")},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        responder.clear();
        e.box->setText(QString::fromUtf8(e.before));
        e.box->setFocus();
        e.box->end(false);
        if (e.pasted) {
            QApplication::clipboard()->setText(QString::fromUtf8(e.pasted));
            testenv::Key(e.box, Qt::Key_V, QString(), Qt::ControlModifier);
        } else {
            testenv::Key(e.box, Qt::Key_unknown, QLatin1String(e.typed));
        }
        EXPECT_EQ(e.box->text(), QString::fromUtf8(e.shown));
        EXPECT_EQ(boxTexts(), e.boxes);
    }
}

// The phone number, initialisation string, address and port boxes hold one line, as long as a
// text box holds: a paste loses its line breaks with a word (the text box itself drops them
// without one), and one longer than the box holds is refused whole with a word, never cut.
TEST_F(ManualLogger, TheOtherBoxesSayWhatAPasteLosesAndRefuseOneTooLong) {
    frmAddVeloMiner* w = open(false);
    const struct {
        QLineEdit* box;
        const char* name;
    } boxes[] = {{w->txtPhoneNumber, "Phone Number"},
                 {w->txtInitString, "Initialisation String"},
                 {w->txtIP, "IP Address"},
                 {w->txtTCPPort, "TCP Port"}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        responder.clear();
        b.box->setText(QStringLiteral("12"));
        b.box->setFocus();
        b.box->end(false);
        QApplication::clipboard()->setText(QString(32768, QLatin1Char('7')));
        testenv::Key(b.box, Qt::Key_V, QString(), Qt::ControlModifier);
        EXPECT_TRUE(b.box->text() == QStringLiteral("12")) << b.box->text().size() << " characters";
        EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("The pasted text was not taken: the %1 box holds at "
                                                         "most 32767 characters.     ")
                                              .arg(QLatin1String(b.name))});
        responder.clear();
        QApplication::clipboard()->setText(QStringLiteral("34\r\n56\n"));
        testenv::Key(b.box, Qt::Key_V, QString(), Qt::ControlModifier);
        EXPECT_EQ(b.box->text(), QStringLiteral("123456"));
        EXPECT_EQ(boxTexts(),
                  QStringList{QStringLiteral("The pasted text was taken into the %1 box without a "
                                             "line break, which it cannot hold.     ")
                                  .arg(QLatin1String(b.name))});
    }
}

TEST_F(ManualLogger, AddsALoggerByHandForEachLinkAndStoresItInFoundIni) {
    struct Case {
        const char* name;
        QRadioButton* frmAddVeloMiner::*option;
        QStringList fields;  // 0, 3, 4, 5, 6, 7
        QString model;
        QString caption;
    };
    const Case cases[] = {
        {"serial",
         &frmAddVeloMiner::optRS232,
         {"3", "4800", "None", "8", "1", "NOFC"},
         "VX422",
         " VX422 veloMiner on Com 3 @ 4800,None,8,1,NOFC"},
        {"modem",
         &frmAddVeloMiner::optDialup,
         {"1", "9,123", "ATZ", "19200", "", ""},
         "VX722 Series 2",
         " VX722 Series 2 veloMiner via Modem on Com 1"},
        {"tcp",
         &frmAddVeloMiner::optEthernet,
         {"10.1.1.5:502", "", "", "", "", ""},
         "VX43",
         " VX43 veloMiner at 10.1.1.5:502"},
    };
    int slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++slot;
        frmAddVeloMiner* w = open(false);
        const QStringList modelParts = c.model.split(QLatin1Char(' '));
        w->cbxModel->setCurrentText(modelParts[0]);
        if (modelParts.size() > 1) w->cbxSeries->setCurrentText(c.model.mid(6));
        w->txtSerial->setText(QStringLiteral("1234"));
        w->txtPassword->setText(QStringLiteral("pw,1"));
        w->txtConnectionTimeout->setText(slot == 1 ? QString() : QStringLiteral("30"));
        (w->*c.option)->click();
        w->cbxPort->setCurrentText(QStringLiteral("3"));
        w->txtPhoneNumber->setText(QStringLiteral("9,123"));
        w->txtInitString->setText(QStringLiteral("ATZ"));
        w->cbxModemBaud->setCurrentText(QStringLiteral("19200"));
        w->txtIP->setText(QStringLiteral("10.1.1.5"));
        w->txtTCPPort->setText(QStringLiteral("502"));
        w->cmdOk->click();
        QCoreApplication::processEvents();

        EXPECT_FALSE(modMaintenanceState::AddFormOpen);
        ASSERT_TRUE(VeloMinerForms[slot]);
        EXPECT_EQ(VeloMinerForms[slot]->windowTitle(), c.caption);
    }
    EXPECT_EQ(modOptions::ReadOption(QStringLiteral("Options"), QStringLiteral("Icons")),
              QStringLiteral("4"));

    readBack();
    slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++slot;
        EXPECT_EQ(vm::Model[slot], c.model);
        EXPECT_EQ(vm::SerialNumber[slot], QStringLiteral("1234"));
        EXPECT_EQ((QStringList{vm::PortOrAddress[slot], vm::BaudOrPhone[slot], vm::ParityOrModemInit[slot],
                               vm::DataBitsOrModemBaud[slot], vm::StopBits[slot], vm::FlowControl[slot]}),
                  c.fields);
        EXPECT_EQ(vm::LoggerPassword[slot], QStringLiteral("pw,1"));
        EXPECT_EQ(vm::LoggerKey[slot], QStringLiteral("::") + QString::number(slot + 1));
        EXPECT_EQ(vm::ConnectionTimeout[slot], slot == 1 ? QStringLiteral("10") : QStringLiteral("30"));
        EXPECT_EQ(vm::AddedByHand[slot], 1);
        EXPECT_EQ(vm::MdbOutput[slot], QStringLiteral("0"));
    }
    EXPECT_EQ(vm::IpAddress[3], QStringLiteral("10.1.1.5"));
    EXPECT_EQ(vm::IpPort[3], QStringLiteral("502"));
}

TEST_F(ManualLogger, ANewKeyIsNeverOneAlreadyGivenOut) {
    anotherLogger();
    vm::LoggerKey[1] = QStringLiteral("::40");
    vm::SettingsRecords[1] = vm::BuildVeloMinerRecord(1);
    modOptions::Icons = QStringLiteral("x");
    modOptions::WriteOptions();
    open(false)->cmdOk->click();
    EXPECT_EQ(vm::LoggerKey[2], QStringLiteral("::41"));
    EXPECT_EQ(modOptions::ReadOption(QStringLiteral("Options"), QStringLiteral("Icons")),
              QStringLiteral("41"));
}

// A serial number or password longer than the boxes take from the user (one stored by another
// window, or a password the logger took in a Test) is shown whole and kept.
TEST_F(ManualLogger, ChangeModeShowsStoredValuesOutsideItsListsAndKeepsThem) {
    struct Case {
        const char* name;
        QStringList fields;  // 0, 3, 4, 5, 6, 7
        QString model;
        QString serial;
        QString password;
    };
    const Case cases[] = {
        {"serial at 2400 on a busy port, a long serial number and password",
         {"7", "2400", "Odd", "7", "2", "SWFC"},
         "VX722 Series 2",
         "SN12345678AB",
         "PASSWORD1234"},
        {"modem on a port not free now", {"12", "5551234", "ATQ0", "2400", "", ""}, "VX422", "77", "pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm::ClearVeloMinerSlot(1);
        vm::Model[1] = c.model;
        vm::SerialNumber[1] = c.serial;
        vm::LoggerPassword[1] = c.password;
        vm::PortOrAddress[1] = c.fields[0];
        vm::BaudOrPhone[1] = c.fields[1];
        vm::ParityOrModemInit[1] = c.fields[2];
        vm::DataBitsOrModemBaud[1] = c.fields[3];
        vm::StopBits[1] = c.fields[4];
        vm::FlowControl[1] = c.fields[5];
        vm::LoggerKey[1] = QStringLiteral("::5");
        vm::SettingsRecords[1] = vm::BuildVeloMinerRecord(1);
        vm::CurrentVeloMiner = 1;

        frmAddVeloMiner* w = open(true);
        EXPECT_EQ(w->windowTitle(), QStringLiteral(" Change Settings"));
        EXPECT_EQ(w->cbxModel->count(), 1);
        EXPECT_FALSE(w->cbxModel->isEnabled());
        const bool modem = c.fields[4].isEmpty();
        if (modem) {
            EXPECT_TRUE(w->optDialup->isChecked());
            EXPECT_EQ(w->cbxModemPort->currentText(), c.fields[0]);
            EXPECT_EQ(w->cbxModemBaud->currentText(), c.fields[3]);
            EXPECT_TRUE(w->txtSerial->isReadOnly());
        } else {
            EXPECT_EQ(w->cbxPort->currentText(), c.fields[0]);
            EXPECT_EQ(w->cbxBaud->currentText(), c.fields[1]);
            EXPECT_EQ(w->cbxParity->currentText(), c.fields[2]);
            EXPECT_EQ(w->cbxSeries->currentText(), QStringLiteral("Series 2"));
            EXPECT_TRUE(w->cbxSeries->isVisible());
        }
        EXPECT_EQ(w->txtSerial->text(), c.serial);
        EXPECT_EQ(w->txtPassword->text(), c.password);
        w->cmdOk->click();
        readBack();
        EXPECT_EQ(vm::SerialNumber[1], c.serial);
        EXPECT_EQ(vm::LoggerPassword[1], c.password);
        EXPECT_EQ((QStringList{vm::PortOrAddress[1], vm::BaudOrPhone[1], vm::ParityOrModemInit[1],
                               vm::DataBitsOrModemBaud[1], vm::StopBits[1], vm::FlowControl[1]}),
                  c.fields);
        EXPECT_EQ(vm::Model[1], c.model);
        EXPECT_EQ(vm::LoggerKey[1], QStringLiteral("::5"));
        EXPECT_EQ(frmOptions::instance().cbxUnload_VeloMiners->count(), 1);
    }
}

// The manual setup window that is open, if any.
frmAddVeloMiner* ShownManualWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* add = dynamic_cast<frmAddVeloMiner*>(w); add && add->isVisible()) return add;
    return nullptr;
}

// Two logger windows open, as a search leaves them. The change dialog of the first holds
// the program while it is open: the second window's Set Com and load buttons do nothing;
// and its OK stores the first logger in change mode, whatever became of the globals that
// other windows set. Escape on the second window's dialog afterwards stores nothing.
TEST_F(ManualLogger, AChangeDialogWritesOnlyItsOwnLoggerWithTwoLoggerWindowsOpen) {
    StoreSerialLogger(1, {"3", "VX422", "104711", "::6", "", "N", "SWFC"});
    StoreSerialLogger(2, {"5", "VX722 Series 2", "", "::9", "", "N", "SWFC"});
    ASSERT_TRUE(modFoundIni::WriteFoundIni());
    const QList<QStringList> before = dialoguetest::FoundIniRecords(home.appPath());
    // Serial lines are fakes: none is there.
    platform::FakeSerialHub::instance().install();
    QPointer<frmVeloMiners> first = ShowVeloMinerForm(1);
    QPointer<frmVeloMiners> second = ShowVeloMinerForm(2);
    ASSERT_TRUE(first && second);

    ASSERT_TRUE(testenv::Click(first->cmdSetCom));
    QPointer<frmAddVeloMiner> change = ShownManualWindow();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->windowTitle(), QStringLiteral(" Change Settings"));
    EXPECT_EQ(change->cbxPort->currentText(), QStringLiteral("3"));
    ASSERT_TRUE(testenv::Click(second->cmdSetCom));
    second->tsVelominers->setCurrentWidget(second->fraLoadOptions);
    ASSERT_TRUE(testenv::Click(second->cmdProgramClear));
    EXPECT_EQ(ShownManualWindow(), change.data()) << "no second change dialog";
    EXPECT_EQ(vm::CurrentVeloMiner, 1);
    EXPECT_TRUE(responder.boxes().empty()) << "no connection was tried";
    // What another window's Set Com and a cancelled change dialog leave in the globals.
    vm::CurrentVeloMiner = 2;
    add::AddFormEditMode = false;
    change->cbxBaud->setCurrentText(QStringLiteral("19200"));
    ASSERT_TRUE(testenv::Click(change->cmdOk));
    QCoreApplication::processEvents();

    QList<QStringList> after = dialoguetest::FoundIniRecords(home.appPath());
    ASSERT_EQ(after.size(), 2) << "no logger added";
    EXPECT_EQ((QStringList{after[0][0], after[0][1], after[0][2], after[0][3], after[0][76]}),
              (QStringList{"3", "VX422", "104711", "19200", "::6"}));
    EXPECT_EQ(after[1], before[1]);
    EXPECT_TRUE(responder.boxes().empty());

    // Now the second window's Set Com opens the dialog of its own logger. Typed into a box,
    // Escape is Cancel and Enter is Ok.
    second->tsVelominers->setCurrentWidget(second->fraDescription);
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Enter");
        ASSERT_TRUE(testenv::Click(second->cmdSetCom));
        change = ShownManualWindow();
        ASSERT_TRUE(change);
        EXPECT_EQ(change->cbxPort->currentText(), QStringLiteral("5"));
        change->cbxBaud->setCurrentText(QStringLiteral("1200"));
        change->txtSerial->setFocus();
        ASSERT_TRUE(testenv::Press(change, key));
        QCoreApplication::processEvents();
        EXPECT_FALSE(ShownManualWindow());
        EXPECT_FALSE(add::AddFormEditMode);
        EXPECT_FALSE(modMaintenanceState::AddFormOpen);
        after = dialoguetest::FoundIniRecords(home.appPath());
        ASSERT_EQ(after.size(), 2);
        EXPECT_EQ(after[1][3], key == Qt::Key_Escape ? before[1][3] : QStringLiteral("1200"));
    }
}

TEST_F(ManualLogger, CancelStoresNothingAndClearsTheWindowsFlags) {
    frmAddVeloMiner* w = open(false);
    w->txtSerial->setText(QStringLiteral("99"));
    w->cmdCancel->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(modMaintenanceState::AddFormOpen);
    EXPECT_FALSE(modFoundIni::AddingVeloMiner);
    EXPECT_FALSE(modPanelState::NewVeloMiner);
    EXPECT_FALSE(modPanelState::CommsAbort);
    EXPECT_TRUE(modMaintenanceState::CancelRequested);
    EXPECT_TRUE(vm::SettingsRecords[1].isEmpty());
    EXPECT_FALSE(window);
}

// A logger being added is tested on a slot of its own: another logger's password never
// reaches it, and nothing of the test lands in another logger's record.
TEST_F(ManualLogger, TestOverTcpReportsTheLoggerAndTouchesNoOtherRecord) {
    anotherLogger();
    const QString before = vm::SettingsRecords[1];
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    sim::TcpTransport tcp(&sim.logger);
    ASSERT_TRUE(tcp.listen());
    frmAddVeloMiner* w = open(false);
    w->optEthernet->click();
    w->txtIP->setText(QStringLiteral("127.0.0.1"));
    w->txtTCPPort->setText(QString::number(tcp.port()));

    w->cmdTest->click();

    const QString port = QString::number(tcp.port());
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Found a VX422 at IP address 127.0.0.1 on TCP port ") +
                                      port + QStringLiteral(".     ")});
    EXPECT_FALSE(sim.logger.commandsReceived().contains("secret"));
    EXPECT_EQ(vm::SettingsRecords[1], before);
    EXPECT_EQ(vm::LoggerPassword[1], QStringLiteral("secret"));
    EXPECT_TRUE(vm::Model[2].isEmpty()) << "the scratch slot is left free";
    EXPECT_EQ(vm::CurrentVeloMiner, 1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" Add a veloMiner"));
    EXPECT_TRUE(w->cmdOk->isEnabled());
    EXPECT_TRUE(w->cbxModel->isEnabled());
    EXPECT_FALSE(modMaintenanceState::AddFormTesting);
}

TEST_F(ManualLogger, TestOverThePseudoTerminalSendsTheTypedPasswordAndReports) {
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX722")), home);
    ASSERT_TRUE(sim.mapToComPort(4));
    modOptions::AvailablePorts = QStringLiteral("4,");
    frmAddVeloMiner* w = open(false);
    w->cbxBaud->setCurrentText(QStringLiteral("9600"));
    w->cbxParity->setCurrentText(QStringLiteral("Odd"));
    w->txtPassword->setText(QStringLiteral("typed"));

    w->cmdTest->click();

    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].title, QStringLiteral(" veloMiner Search"));
    EXPECT_TRUE(boxTexts()[0].startsWith(QStringLiteral("Found a VX722 Series ")));
    EXPECT_TRUE(boxTexts()[0].endsWith(QStringLiteral(" connected to Com Port 4 @ 9600,Odd,8,1,NOFC.     ")));
    EXPECT_EQ(sim.logger.commandsReceived().first(), QByteArray("typed"));
    EXPECT_FALSE(frmTaskbar::instance().MSComm1.PortOpen());
    EXPECT_TRUE(vm::SettingsRecords[1].isEmpty());
    // The model and series the logger named are the ones OK would store.
    EXPECT_EQ(w->cbxModel->currentText(), QStringLiteral("VX722"));
    EXPECT_TRUE(boxTexts()[0].startsWith(QStringLiteral("Found a VX722 ") + w->cbxSeries->currentText() +
                                         QStringLiteral(" connected")));
}

// The Test's model is stored by OK, so the logger added is found again by its key: the
// control panel started for a command reaches it.
TEST_F(ManualLogger, ALoggerAddedAfterATestIsReachedByItsKey) {
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    sim::TcpTransport tcp(&sim.logger);
    ASSERT_TRUE(tcp.listen());
    // kohaulop later reads these options: boxes shown, no port scan.
    modOptions::FindPorts = false;
    modOptions::ShowMessages = true;
    frmAddVeloMiner* w = open(false);
    ASSERT_EQ(w->cbxModel->currentText(), QStringLiteral("VX42")) << "the window's default";
    w->optEthernet->click();
    w->txtIP->setText(QStringLiteral("127.0.0.1"));
    w->txtTCPPort->setText(QString::number(tcp.port()));
    w->cmdTest->click();
    EXPECT_EQ(w->cbxModel->currentText(), QStringLiteral("VX422"));
    w->cmdOk->click();
    QCoreApplication::processEvents();
    readBack();
    ASSERT_EQ(vm::Model[1], QStringLiteral("VX422"));

    const QString start = startuptest::InstalledStartFolder(home);
    testenv::ProgramRun kohaulop(testenv::ProgramPath(QStringLiteral("kohaulop")), home);
    sim.logger.clearReceived();
    ASSERT_TRUE(kohaulop.run({vm::LoggerKey[1] + QStringLiteral(" %STATUS")}, start))
        << kohaulop.errors().toStdString();
    EXPECT_TRUE(testenv::PumpUntil([&] { return sim.logger.commandsReceived().contains("STATUS"); }));
    EXPECT_EQ(kohaulop.boxes(),
              QStringList{QStringLiteral(
                  " veloMiner KoHaul|Command successfully sent to the veloMiner.     |OK|information")});
}

// A Test runs on after its window has closed. A logger added meanwhile gets a slot of its
// own: the Test's end clears nothing of it, and its next save stores it whole.
TEST_F(ManualLogger, ALoggerAddedWhileAnEarlierTestRunsOnKeepsItsSettings) {
    anotherLogger();
    sim::Scenario silent = sim::Scenario::forModel(QStringLiteral("VX422"));
    silent.silent = true;
    SimLogger sim(silent, home);
    sim::TcpTransport tcp(&sim.logger);
    ASSERT_TRUE(tcp.listen());
    frmAddVeloMiner* first = open(false);
    first->optEthernet->click();
    first->txtIP->setText(QStringLiteral("127.0.0.1"));
    first->txtTCPPort->setText(QString::number(tcp.port()));
    // While the first Test waits for the logger, its window is cancelled and a second one
    // adds a logger.
    int added = 0;
    QTimer::singleShot(0, first, [&] {
        first->cmdCancel->click();
        frmAddVeloMiner* second = open(false);
        second->cbxModel->setCurrentText(QStringLiteral("VX47"));
        second->txtSerial->setText(QStringLiteral("246813"));
        second->cbxPort->setCurrentText(QStringLiteral("3"));
        second->cmdOk->click();
        added = vm::CurrentVeloMiner;
    });

    first->cmdTest->click();

    ASSERT_TRUE(vm::IsSlot(added));
    EXPECT_EQ(vm::Model[added], QStringLiteral("VX47"));
    ASSERT_TRUE(VeloMinerForms[added]);
    VeloMinerForms[added]->cmdOk->click();
    QStringList stored;
    for (const QStringList& fields : dialoguetest::FoundIniRecords(home.appPath()))
        stored << QStringList{fields[0], fields[1], fields[2], fields[76]}.join(QLatin1Char('|'));
    EXPECT_EQ(stored, (QStringList{QStringLiteral("9|VX43||::2"), QStringLiteral("3|VX47|246813|::3")}));
}

// A text the record cannot hold is refused as the settings window refuses it: a box names
// the box and the text, nothing is stored, and the window stays open for the correction.
TEST_F(ManualLogger, ATextTheRecordCannotHoldIsRefusedAndNothingIsStored) {
    struct Case {
        const char* name;
        bool change;
        QString box;
        QString text;
        QString named;
    };
    const Case cases[] = {
        {"an address, added", false, QStringLiteral("txtIP"), QStringLiteral("10.1,1.5"),
         QStringLiteral("IP Address \"10.1,1.5\"")},
        {"a serial number, added", false, QStringLiteral("txtSerial"), QStringLiteral("SN,12"),
         QStringLiteral("Serial \"SN,12\"")},
        {"an address, changed", true, QStringLiteral("txtIP"), QStringLiteral("10.1,1.5"),
         QStringLiteral("IP Address \"10.1,1.5\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        responder.clear();
        vm::Reset();
        if (c.change) {
            anotherLogger();
            ASSERT_TRUE(modFoundIni::WriteFoundIni());
            frmOptions::instance().cbxUnload_VeloMiners->clear();
            modFoundIni::AddVeloMinerListEntry(1);
        }
        const QByteArray found = home.readFile(QStringLiteral("found.ini"));
        frmAddVeloMiner* w = open(c.change);
        w->optEthernet->click();
        w->txtIP->setText(QStringLiteral("10.1.1.5"));
        w->txtTCPPort->setText(QStringLiteral("502"));
        w->findChild<QLineEdit*>(c.box)->setText(c.text);

        w->cmdOk->click();
        QCoreApplication::processEvents();

        ASSERT_EQ(boxTexts().size(), 1u);
        EXPECT_EQ(boxTexts()[0],
                  QStringLiteral("The veloMiner was not stored: a \",\" or a line break cannot be "
                                 "stored in the ") +
                      c.named + QStringLiteral(". Please change it and click Ok again.     "));
        EXPECT_TRUE(window && window->isVisible()) << "the window stays open";
        EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), found);
        if (c.change) {
            EXPECT_EQ(vm::PortOrAddress[1], QStringLiteral("9"));
            EXPECT_EQ(frmOptions::instance().cbxUnload_VeloMiners->itemText(0),
                      QStringLiteral("VX43 sn none on Com 9"));
        } else {
            EXPECT_TRUE(vm::SettingsRecords[1].isEmpty());
            EXPECT_FALSE(VeloMinerForms[1]);
        }
        window->close();
        QCoreApplication::processEvents();
    }
}

// Only the link changes: a model the window's lists do not hold (the search stores
// "Unknown" for a logger that named none) is kept as stored, not rebuilt from the pieces
// the window cut out of it.
TEST_F(ManualLogger, ChangingTheLinkKeepsTheStoredModel) {
    for (const QString& model : {QStringLiteral("Unknown"), QStringLiteral("VX722"),
                                 QStringLiteral("VX72 Series 1"), QStringLiteral("VX422")}) {
        SCOPED_TRACE(model.toStdString());
        vm::ClearVeloMinerSlot(1);
        vm::Model[1] = model;
        vm::PortOrAddress[1] = QStringLiteral("3");
        vm::BaudOrPhone[1] = QStringLiteral("9600");
        vm::StopBits[1] = QStringLiteral("1");
        vm::LoggerKey[1] = QStringLiteral("::5");
        vm::SettingsRecords[1] = vm::BuildVeloMinerRecord(1);
        vm::CurrentVeloMiner = 1;

        frmAddVeloMiner* w = open(true);
        w->cbxPort->setCurrentText(QStringLiteral("1"));
        w->cmdOk->click();
        QCoreApplication::processEvents();
        readBack();

        EXPECT_EQ(vm::Model[1], model);
        EXPECT_EQ(vm::PortOrAddress[1], QStringLiteral("1"));
    }
}

// A TCP/IP address or port the link could never use is refused by Test and by OK, with a
// box that names the box: nothing is tried and nothing is stored.
TEST_F(ManualLogger, AnAddressOrPortThatCannotBeUsedIsRefusedOnTestAndOk) {
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    sim::TcpTransport tcp(&sim.logger);
    ASSERT_TRUE(tcp.listen());
    const QString port = QString::number(tcp.port());
    const QString hostBox = QStringLiteral(
        "is neither a host name nor an IP address. Please enter the veloMiner's host name "
        "(letters, digits, \"-\", \"_\" and \".\", without blanks) or its IP address (four numbers "
        "from 0 to 255 separated by \".\").     ");
    const QString portBox =
        QStringLiteral(" is no port number. Please enter a whole number from 1 to 65535.     ");
    struct Case {
        QString ip, port, box;
    };
    const Case cases[] = {
        {"127.0.0. 1", port, "The IP Address \"127.0.0. 1\" " + hostBox},
        {"127.0.0.1", "abc45551", "The TCP Port \"abc45551\"" + portBox},
        {"", port, "The IP Address \"\" " + hostBox},
        {"300.0.0.4", port, "The IP Address \"300.0.0.4\" " + hostBox},
        {"127.0.4", port, "The IP Address \"127.0.4\" " + hostBox},
        {"logger 4.example.org", port, "The IP Address \"logger 4.example.org\" " + hostBox},
        {"logger-.example.org", port, "The IP Address \"logger-.example.org\" " + hostBox},
        {"-logger.example.org", port, "The IP Address \"-logger.example.org\" " + hostBox},
        {"::1", port,
         "The IP Address \"::1\" holds a \":\": an IPv6 address cannot be stored. Please enter the "
         "veloMiner's "
         "host name or its IPv4 address (four numbers from 0 to 255 separated by \".\").     "},
        {"127.0.0.1", "0", "The TCP Port \"0\"" + portBox},
        {"127.0.0.1", "65536", "The TCP Port \"65536\"" + portBox},
        {"127.0.0.1", "-4", "The TCP Port \"-4\"" + portBox},
        {"127.0.0.1", " 4", "The TCP Port \" 4\"" + portBox},
        {"127.0.0.1", "", "The TCP Port \"\"" + portBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.ip + QLatin1Char('|') + c.port).toStdString());
        responder.clear();
        frmAddVeloMiner* w = open(false);
        w->optEthernet->click();
        w->txtIP->setText(c.ip);
        w->txtTCPPort->setText(c.port);

        w->cmdTest->click();
        EXPECT_EQ(boxTexts(), QStringList{c.box});
        EXPECT_EQ(responder.boxes().back().title, QStringLiteral(" veloMiner KoHaul"));
        EXPECT_TRUE(w->cmdTest->isEnabled()) << "no Test ran";
        w->cmdOk->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(boxTexts(), (QStringList{c.box, c.box}));
        EXPECT_TRUE(window && window->isVisible()) << "the window stays open";
        EXPECT_TRUE(vm::SettingsRecords[1].isEmpty());
        window->close();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(tcp.connectionCount(), 0);
    EXPECT_TRUE(sim.logger.received().isEmpty());

    // What can be used is stored as typed.
    struct Good {
        QString ip, port;
    };
    const Good good[] = {{"10.1.1.5", "65535"},
                         {"logger-4.example.org.", "4"},
                         {"localhost", "0502"},
                         {"logger_4.example.org", "4"}};
    for (const Good& g : good) {
        SCOPED_TRACE(g.ip.toStdString());
        responder.clear();
        vm::Reset();
        frmAddVeloMiner* w = open(false);
        w->optEthernet->click();
        w->txtIP->setText(g.ip);
        w->txtTCPPort->setText(g.port);
        w->cmdOk->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QLatin1Char('|')).toStdString();
        readBack();
        EXPECT_EQ(vm::PortOrAddress[1], g.ip + QLatin1Char(':') + g.port);
        UnloadVeloMinerForms();
    }
}

// One rule for a TCP/IP address: what the window stores, connecting tries; what the window
// refuses, connecting to a record written by hand refuses as well. A name /etc/hosts may
// give ("logger_1") is taken by both.
TEST_F(ManualLogger, TheWindowAndTheConnectionTakeTheSameAddresses) {
    const testenv::RefusingPort nowhere;
    ASSERT_NE(nowhere.port(), 0);
    const QString port = QString::number(nowhere.port());
    struct Case {
        QString ip;
        bool usable;
    };
    const Case cases[] = {
        {"logger_1", true}, {"weir_7.site.example", true},  {"10.1.1.5", true},  {"300.0.0.4", false},
        {"127.0.4", false}, {"-logger.example.org", false}, {"logger 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ip.toStdString());
        vm::Reset();
        QFile::remove(home.file(QStringLiteral("found.ini")));
        responder.clear();
        frmAddVeloMiner* w = open(false);
        w->optEthernet->click();
        w->txtIP->setText(c.ip);
        w->txtTCPPort->setText(port);
        w->cmdOk->click();
        QCoreApplication::processEvents();
        readBack();
        EXPECT_EQ(vm::PortOrAddress[1], c.usable ? c.ip + QLatin1Char(':') + port : QString())
            << boxTexts().join(QLatin1Char('|')).toStdString();
        if (window) window->close();
        QCoreApplication::processEvents();
        UnloadVeloMinerForms();

        // A record that holds the address, connected as the terminal or a download does.
        vm::Reset();
        vm::Model[1] = QStringLiteral("VX422");
        vm::PortOrAddress[1] = c.ip + QLatin1Char(':') + port;
        vm::IpAddress[1] = c.ip;
        vm::IpPort[1] = port;
        vm::CurrentVeloMiner = 1;
        responder.clear();
        int slot = 1;
        modConnect::ConnectToSelectedLogger(slot);
        const bool refused = !boxTexts().filter(QStringLiteral("cannot be used")).isEmpty();
        EXPECT_EQ(refused, !c.usable) << boxTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(modConnect::VeloMinerConnected);
        modEthernet::CloseEthernet();
    }
}

// Set Com on a logger whose COM port names a device that is not there, then Test, on the
// serial or the modem page, or Reset: a box names the port and its device, where before
// the Test ended without a word.
TEST_F(ManualLogger, ATestOnAPortWhoseDeviceIsMissingNamesTheDevice) {
    const QString device = home.root() + QStringLiteral("/no-such-device");
    home.writeFile(QStringLiteral("comports.ini"), "COM5=" + device.toUtf8() + "\r\n");
    platform::SetComPortMapFolder(home.appPath());
    modOptions::AvailablePorts = QStringLiteral("5,");
    StoreSerialLogger(1, {"5", "VX422", "", "::2"});
    const QString box = QStringLiteral("Can't Connect to Com 5 : its device ") + device +
                        QStringLiteral(
                            " does not exist. Connect the serial port or adapter, or give Com 5 its "
                            "device in comports.ini in the install folder.     ");
    struct Case {
        const char* name;
        QRadioButton* frmAddVeloMiner::*link;
        QPushButton* frmAddVeloMiner::*button;
    };
    const Case cases[] = {
        {"serial Test", &frmAddVeloMiner::optRS232, &frmAddVeloMiner::cmdTest},
        {"modem Test", &frmAddVeloMiner::optDialup, &frmAddVeloMiner::cmdTest},
        {"modem Reset", &frmAddVeloMiner::optDialup, &frmAddVeloMiner::cmdResetModem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        responder.clear();
        vm::CurrentVeloMiner = 1;
        const QPointer<frmVeloMiners> settings = ShowVeloMinerForm(1);
        ASSERT_TRUE(settings);
        settings->cmdSetCom->click();
        QPointer<frmAddVeloMiner> w;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* add = dynamic_cast<frmAddVeloMiner*>(top); add && add->isVisible()) w = add;
        ASSERT_TRUE(w);
        ASSERT_EQ(w->cbxPort->currentText(), QStringLiteral("5"));
        (w->*c.link)->click();

        (w->*c.button)->click();

        EXPECT_EQ(boxTexts(), QStringList{box});
        if (!responder.boxes().empty()) {
            EXPECT_EQ(responder.boxes()[0].icon(), dlg::vbCritical);
            EXPECT_EQ(responder.boxes()[0].title, QStringLiteral(" veloMiner KoHaul"));
        }
        EXPECT_FALSE(modMaintenanceState::AddFormTesting);
        EXPECT_TRUE(w->cmdTest->isEnabled()) << "the window's inputs are given back";
        EXPECT_EQ(w->windowTitle(), QStringLiteral(" Change Settings"));
        w->cmdCancel->click();
        QCoreApplication::processEvents();
        UnloadVeloMinerForms();
    }
}

// Cancel, or Escape, while the Test over TCP/IP runs: the window goes at once and the Test
// ends without a word, whether it is cancelled before the logger answered or after.
TEST_F(ManualLogger, ACancelledTestEndsQuietly) {
    SimLogger sim(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    sim::TcpTransport tcp(&sim.logger);
    ASSERT_TRUE(tcp.listen());
    struct Case {
        const char* name;
        bool afterTheAnswer;  // else as soon as the Test waits
        bool escape;          // else the Cancel button
    };
    const Case cases[] = {
        {"Cancel at once", false, false},
        {"Escape at once", false, true},
        {"Cancel once the logger has named itself", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        responder.clear();
        sim.logger.clearReceived();
        frmAddVeloMiner* w = open(false);
        w->optEthernet->click();
        w->txtIP->setText(QStringLiteral("127.0.0.1"));
        w->txtTCPPort->setText(QString::number(tcp.port()));
        bool cancelled = false;
        auto cancel = [&] {
            if (cancelled || !window) return;
            cancelled = true;
            if (c.escape)
                EXPECT_TRUE(testenv::Press(w, Qt::Key_Escape));
            else
                EXPECT_TRUE(testenv::Click(w->cmdCancel));
        };
        // At the Test's first wait, or once the identification's reply has reached the
        // program (looked at while the Test waits).
        auto* watch = new QTimer(w);
        QObject::connect(watch, &QTimer::timeout, w, [&] {
            if (!c.afterTheAnswer ||
                frmTaskbar::instance().txtCharacterWindow.Text().contains(QLatin1String("T,")))
                cancel();
        });
        watch->start(1);

        w->cmdTest->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_TRUE(cancelled);
        EXPECT_EQ(boxTexts(), QStringList{}) << "no box after the window has gone";
        EXPECT_FALSE(window) << "the window is gone once the Test has ended";
        EXPECT_FALSE(modMaintenanceState::AddFormTesting);
        EXPECT_FALSE(modMaintenanceState::AddFormOpen);
        EXPECT_TRUE(vm::SettingsRecords[1].isEmpty());
        if (c.afterTheAnswer) {
            EXPECT_TRUE(sim.logger.commandsReceived().contains("TEST0"));
        }
    }
}

// A Test that found nothing, then one that found the logger: the messages window, brought
// up by the identification, says what the last Test found while its box is up, and is gone
// afterwards instead of staying over the options window's buttons.
TEST_F(ManualLogger, AfterATestTheMessagesWindowNeitherTellsAnOldResultNorStaysOver) {
    sim::Scenario silent = sim::Scenario::forModel(QStringLiteral("VX422"));
    silent.silent = true;
    SimLogger none(silent, home);
    sim::TcpTransport noneTcp(&none.logger);
    SimLogger found(sim::Scenario::forModel(QStringLiteral("VX422")), home);
    sim::TcpTransport foundTcp(&found.logger);
    ASSERT_TRUE(noneTcp.listen() && foundTcp.listen());
    frmOptions::instance().show();
    QStringList statusAtBox;
    responder.onBox = [&](const dlg::Box&) -> std::optional<dlg::Answer> {
        statusAtBox << (frmMessages::instance().isVisible() ? frmMessages::instance().windowTitle()
                                                            : QString());
        return std::nullopt;
    };
    frmAddVeloMiner* w = open(false);
    w->optEthernet->click();
    w->txtIP->setText(QStringLiteral("127.0.0.1"));

    for (const auto* tcp : {&noneTcp, &foundTcp}) {
        w->txtTCPPort->setText(QString::number(tcp->port()));
        w->cmdTest->click();
        EXPECT_FALSE(frmMessages::instance().isVisible()) << "the messages window stays up";
    }

    const QString port = QString::number(foundTcp.port());
    ASSERT_EQ(boxTexts().size(), 2);
    EXPECT_TRUE(boxTexts()[1].startsWith(QStringLiteral("Found a VX422 at IP address 127.0.0.1")));
    ASSERT_EQ(statusAtBox.size(), 2);
    EXPECT_EQ(statusAtBox[1], QStringLiteral("<- Found a VX422 at IP address 127.0.0.1 on TCP port ") + port);
    EXPECT_TRUE(frmOptions::instance().cmdTerminal->isEnabled());
    frmOptions::instance().hide();
}

// A password typed at the logger's prompt during a Test, and accepted, is the logger's
// from then on: stored at once in its record and found.ini (changing a logger), taken into
// the password box so that OK stores it and not the old one, and sent by the control panel
// the next time, which asks for nothing.
TEST_F(ManualLogger, APasswordTypedAtThePromptIsTheLoggersFromThenOn) {
    sim::Scenario locked = sim::Scenario::forModel(QStringLiteral("VX422"));
    locked.password = QStringLiteral("s3cret4");
    SimLogger sim(locked, home);
    sim::TcpTransport tcp(&sim.logger);
    ASSERT_TRUE(tcp.listen());
    modOptions::FindPorts = false;
    for (const bool change : {true, false}) {
        SCOPED_TRACE(change ? "changing a logger" : "adding a logger");
        vm::Reset();
        responder.clear();
        sim.logger.setLocked(true);
        int slot = 1;
        if (change) {
            vm::Model[1] = QStringLiteral("VX422");
            vm::PortOrAddress[1] = QStringLiteral("127.0.0.1:") + QString::number(tcp.port());
            vm::IpAddress[1] = QStringLiteral("127.0.0.1");
            vm::IpPort[1] = QString::number(tcp.port());
            vm::LoggerPassword[1] = QStringLiteral("old4");
            vm::ConnectionTimeout[1] = QStringLiteral("4");
            vm::LoggerKey[1] = QStringLiteral("::5");
            vm::SettingsRecords[1] = vm::BuildVeloMinerRecord(1);
            vm::CurrentVeloMiner = 1;
            ASSERT_TRUE(modOptions::WriteOptions());
        }
        frmAddVeloMiner* w = open(change);
        if (!change) {
            w->cbxModel->setCurrentText(QStringLiteral("VX422"));
            w->optEthernet->click();
            w->txtIP->setText(QStringLiteral("127.0.0.1"));
            w->txtTCPPort->setText(QString::number(tcp.port()));
        }
        responder.queueText(QStringLiteral("s3cret4"));

        w->cmdTest->click();

        ASSERT_FALSE(responder.boxes().empty());
        EXPECT_EQ(responder.boxes().front().kind, dlg::Kind::PasswordBox);
        EXPECT_TRUE(boxTexts().last().startsWith(QStringLiteral("Found a VX422 at IP address 127.0.0.1")));
        EXPECT_EQ(w->txtPassword->text(), QStringLiteral("s3cret4"));
        if (change) {
            readBack();
            EXPECT_EQ(vm::LoggerPassword[1], QStringLiteral("s3cret4")) << "found.ini holds it at once";
            EXPECT_EQ(vm::LoggerKey[1], QStringLiteral("::5"));
            vm::CurrentVeloMiner = 1;
        }
        w->cmdOk->click();
        QCoreApplication::processEvents();
        if (!change) slot = vm::CurrentVeloMiner;
        readBack();
        EXPECT_EQ(vm::LoggerPassword[slot], QStringLiteral("s3cret4"));

        // The control panel started for a command sends it and asks for nothing.
        const QString start = startuptest::InstalledStartFolder(home);
        testenv::ProgramRun kohaulop(testenv::ProgramPath(QStringLiteral("kohaulop")), home);
        kohaulop.setTimeScale(0.1);
        sim.logger.clearReceived();
        sim.logger.setLocked(true);
        ASSERT_TRUE(kohaulop.run({vm::LoggerKey[slot] + QStringLiteral(" %STATUS")}, start))
            << kohaulop.errors().toStdString();
        EXPECT_EQ(kohaulop.exitCode(), 0);
        EXPECT_TRUE(testenv::PumpUntil([&] { return sim.logger.commandsReceived().contains("STATUS"); }));
        EXPECT_EQ(kohaulop.boxes(),
                  QStringList{QStringLiteral(
                      " veloMiner KoHaul|Command successfully sent to the veloMiner.     |OK|information")});
        UnloadVeloMinerForms();
    }
}

// COM 5 is the fake line of a modem with a VX722 behind it; COM 6 a line with no modem.
class ManualModem : public ManualLogger {
protected:
    void SetUp() override {
        ManualLogger::SetUp();
        hub.install();
        line = hub.addLine(QStringLiteral("/dev/ttyS4"));
        hub.addLine(QStringLiteral("/dev/ttyS5"));
        transport = std::make_unique<sim::FakeSerialTransport>(&modem, line);
        modOptions::AvailablePorts = QStringLiteral("5,6,");
        modOptions::ModemTimeout = QStringLiteral("45");
        modOptions::ShowMessages = true;
    }
    void TearDown() override {
        modRS232::CloseComPort();
        transport.reset();
        ManualLogger::TearDown();
    }
    frmAddVeloMiner* modemWindow(const QString& port) {
        frmAddVeloMiner* w = open(false);
        w->cbxModel->setCurrentText(QStringLiteral("VX722"));
        w->optDialup->click();
        w->cbxModemPort->setCurrentText(port);
        w->txtPhoneNumber->setText(QStringLiteral("5551234"));
        w->txtInitString->setText(QStringLiteral("ATQ0V1"));
        return w;
    }

    platform::FakeSerialHub& hub = platform::FakeSerialHub::instance();
    sim::LoggerSim logger{sim::Scenario::forModel(QStringLiteral("VX722"))};
    sim::ModemStage modem{&logger};
    platform::FakeSerialLine* line = nullptr;
    std::unique_ptr<sim::FakeSerialTransport> transport;
};

TEST_F(ManualModem, TestDialsIdentifiesAndReports) {
    struct Case {
        const char* name;
        QString port;
        bool answers;
        QString box;  // its start
        int icon;
    };
    const Case cases[] = {
        {"connect", "5", true, "Found a VX722 Series ", dlg::vbInformation},
        {"no carrier", "5", false, "Could not Connect to 5551234 : NO CARRIER.     ", dlg::vbCritical},
        {"no modem", "6", true, "Could not find a modem on com 6.     ", dlg::vbCritical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modem.settings().answers = c.answers;
        responder.clear();
        modReply::DefaultReplyTimeout = 7000;
        frmAddVeloMiner* w = modemWindow(c.port);

        w->cmdTest->click();

        ASSERT_EQ(responder.boxes().size(), 1u);
        EXPECT_TRUE(boxTexts()[0].startsWith(c.box)) << boxTexts()[0].toStdString();
        EXPECT_EQ(responder.boxes()[0].icon(), c.icon);
        EXPECT_EQ(modReply::DefaultReplyTimeout, 7000);
        EXPECT_FALSE(frmTaskbar::instance().MSComm1.PortOpen());
        EXPECT_FALSE(modem.callUp());
        // The Test's end spoke to the modem alone, never down the call.
        const QByteArray heard = logger.received().toLower();
        EXPECT_FALSE(heard.contains("at&h") || heard.contains("ath0") || heard.contains("atz"))
            << heard.toStdString();
        w->cmdCancel->click();
        QCoreApplication::processEvents();
    }
}

// The phone number takes only what a modem dials: a key of another character does nothing,
// a paste loses those with a word, and a number put there otherwise (stored so by hand) is
// neither dialled by the Test nor stored by Ok.
TEST_F(ManualModem, ThePhoneNumberTakesDialCharactersOnly) {
    frmAddVeloMiner* w = modemWindow(QStringLiteral("5"));
    QLineEdit* box = w->txtPhoneNumber;
    box->clear();
    box->setFocus();
    testenv::Key(box, Qt::Key_unknown, QStringLiteral(";"));
    testenv::Key(box, Qt::Key_unknown, QStringLiteral("9"));
    testenv::Key(box, Qt::Key_unknown, QStringLiteral(","));
    EXPECT_EQ(box->text(), QStringLiteral("9,"));
    QApplication::clipboard()->setText(QStringLiteral("555-1234;H"));
    testenv::Key(box, Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("9,5551234"));
    EXPECT_EQ(boxTexts(),
              QStringList{QStringLiteral("The pasted text was taken into the Phone Number box without "
                                         "\"-\", \";\" and \"H\", which it cannot hold.     ")});

    const QByteArray found = home.readFile(QStringLiteral("found.ini"));
    box->setText(QStringLiteral("5551234;ATH"));
    const QString refused = QStringLiteral(
        "The Phone Number \"5551234;ATH\" cannot be dialled: it holds \";\", \"A\", \"H\", which no modem "
        "dials: a telephone number holds digits, *, #, +, \",\", W, P, T and blanks only. Please change it.  "
        "   ");
    for (QPushButton* button : {w->cmdTest, w->cmdOk}) {
        responder.clear();
        button->click();
        EXPECT_EQ(boxTexts(), QStringList{refused});
        EXPECT_EQ(modem.indexOf(QStringLiteral("dial")), -1);
        EXPECT_TRUE(modMaintenanceState::AddFormOpen);
    }
    EXPECT_EQ(home.readFile(QStringLiteral("found.ini")), found);
    w->cmdCancel->click();
}

// Cancel while the modem dials: the window goes at once, the modem hears the hang-up and
// reset, no report follows, and the Test's end leaves nothing set.
TEST_F(ManualModem, CancelDuringTheDialClosesTheWindowAndEndsTheTest) {
    frmAddVeloMiner* w = modemWindow(QStringLiteral("5"));
    QObject::connect(w, &QWidget::windowTitleChanged, w, [w](const QString& title) {
        if (title.startsWith(QLatin1String("Dialling"))) w->cmdCancel->click();
    });
    w->cmdTest->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(responder.boxes().empty());
    EXPECT_FALSE(modMaintenanceState::AddFormOpen);
    EXPECT_FALSE(modMaintenanceState::AddFormTesting);
    EXPECT_FALSE(modMaintenanceState::CancelRequested);
    EXPECT_GE(modem.indexOf(QStringLiteral("command atz")), 0);
    EXPECT_FALSE(frmTaskbar::instance().MSComm1.PortOpen());
    EXPECT_FALSE(window) << "the window is gone once the Test has ended";
}

TEST_F(ManualModem, ResetFindsTheModemOrSaysItIsMissing) {
    frmAddVeloMiner* w = modemWindow(QStringLiteral("5"));
    w->cmdResetModem->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Modem Successfully Reset.     ")});
    EXPECT_FALSE(frmTaskbar::instance().MSComm1.PortOpen());
    responder.clear();
    w->cbxModemPort->setCurrentText(QStringLiteral("6"));
    w->cmdResetModem->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Could Not Find a Modem on Com Port 6.     ")});
    EXPECT_EQ(responder.boxes()[0].title, QStringLiteral(" veloMiner Search"));
    EXPECT_TRUE(w->cmdResetModem->isEnabled());

    // In a language the box takes its title from the table too.
    modLanguage::LanguageInUse = true;
    for (const int entry : {503, 518, 522, 523})
        modLanguage::SetLangText(entry, QStringLiteral("L%1").arg(entry));
    responder.clear();
    w->cmdResetModem->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("L523 6.     ")});
    EXPECT_EQ(responder.boxes()[0].title, QStringLiteral(" L503"));
}

// A call another program left standing, on a modem that does not let go of it (its guard
// time is longer than the window's): neither the Test nor Reset sends the modem anything
// more, which would go down the call to the logger; the box says why, and closing the port
// ends the call.
TEST_F(ManualModem, ACallTheModemKeepsIsSentNothingMore) {
    modem.settings().guardMs = 100000;
    struct Case {
        const char* name;
        QPushButton* frmAddVeloMiner::*button;
        QString box;
    };
    const QString why = QStringLiteral(" (the modem did not answer the escape (+++) with OK).     ");
    const Case cases[] = {
        {"Test", &frmAddVeloMiner::cmdTest, QStringLiteral("Could not find a modem on com 5") + why},
        {"Reset", &frmAddVeloMiner::cmdResetModem,
         QStringLiteral("Could Not Find a Modem on Com Port 5") + why},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modem.feed("ATDT1\r");
        ASSERT_TRUE(testenv::PumpUntil([&] { return modem.online(); }));
        logger.clearReceived();
        responder.clear();
        frmAddVeloMiner* w = modemWindow(QStringLiteral("5"));
        (w->*c.button)->click();
        EXPECT_EQ(boxTexts(), QStringList{c.box});
        EXPECT_EQ(QByteArray(logger.received()).replace('+', QByteArray()), QByteArray())
            << "nothing but escapes went down the call: " << logger.received().toStdString();
        EXPECT_FALSE(frmTaskbar::instance().MSComm1.PortOpen());
        EXPECT_FALSE(modem.callUp());
        w->cmdCancel->click();
        QCoreApplication::processEvents();
    }
}

}  // namespace

namespace {

// A program started on two loggers, River_Station and Hill_Farm, with its options window
// shown; the end of the program is recorded. How a settings file is refused: a full disk,
// on which neither file can be written, or a found.ini that cannot be replaced (a folder
// in its place) while options.ini can.
class ManualLoggerStore : public ManualLogger {
protected:
    enum class Refused { FullDisk, FoundIni };
    // What ends the window after its refused OK, and what writes the settings later.
    enum class Then { Escape, CloseBox, OkAgain };
    enum class Later { OtherLoggersOk, OptionsWindowClosing, None };

    void SetUp() override {
        ManualLogger::SetUp();
        platform::SetEndHandler([this](int code) { ends.push_back(code); });
        platform::FakeSerialHub::instance().install();
        for (int slot = 1; slot <= 2; ++slot)
            vm::ConnectionTimeout[slot] = QStringLiteral("17");
        StoreSerialLogger(1, {"3", "VX722 Series 2", "31415", "::4", "River_Station"});
        StoreSerialLogger(2, {"5", "VX422", "004713", "::6", "Hill_Farm"});
        modOptions::Icons = QStringLiteral("6");
        modOptions::FindPorts = false;
        ASSERT_TRUE(modOptions::WriteOptions());
        modFoundIni::ReadFoundIni();
        options = &frmOptions::Load();
        options->show();
        // As the start-up leaves them once the window is up.
        modMessages::EnableOptionsControls();
        foundBefore = foundLines();
    }
    void TearDown() override {
        QDir().rmdir(home.file(QStringLiteral("found.ini")));
        ManualLogger::TearDown();
        platform::SetEndHandler(nullptr);
    }

    QStringList foundLines() const {
        return QString::fromUtf8(home.readFile(QStringLiteral("found.ini"))).split(QStringLiteral("\r\n"));
    }
    // The key counter as options.ini holds it.
    QString storedIcons() const {
        for (const QString& line :
             QString::fromUtf8(home.readFile(QStringLiteral("options.ini"))).split("\r\n"))
            if (line.startsWith(QStringLiteral("Icons="))) return line.mid(6);
        return QStringLiteral("<no line>");
    }
    QStringList listEntries() const {
        QStringList entries;
        for (int i = 0; i < options->cbxUnload_VeloMiners->count(); ++i)
            entries << options->cbxUnload_VeloMiners->itemText(i);
        return entries;
    }

    // OK pressed while the settings cannot be written: the one box names the file.
    void refusedOk(Refused refused, QWidget* ok) {
        const QString file =
            refused == Refused::FullDisk ? QStringLiteral("options.ini") : QStringLiteral("found.ini");
        responder.clear();
        if (refused == Refused::FullDisk) {
            const testenv::FileSizeLimit full(64);
            ASSERT_TRUE(testenv::Click(ok));
        } else {
            ASSERT_TRUE(QFile::remove(home.file(file)));
            ASSERT_TRUE(QDir().mkdir(home.file(file)));
            ASSERT_TRUE(testenv::Click(ok));
        }
        ASSERT_EQ(responder.boxes().size(), 1u) << boxTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(responder.boxes()[0].text.startsWith(
            QStringLiteral("The settings file ") + home.file(file) + QStringLiteral(" could not be written")))
            << responder.boxes()[0].text.toStdString();
    }
    // The disk has room again: the found.ini of the program's last good write is back.
    void freeDisk() {
        if (!QDir().rmdir(home.file(QStringLiteral("found.ini")))) return;
        home.writeFile(QStringLiteral("found.ini"), foundBefore.join(QStringLiteral("\r\n")).toUtf8());
    }
    // A later write of the settings, by another logger's OK or by the options window's
    // closing (which ends the program).
    void laterWrite(Later later) {
        if (later == Later::OtherLoggersOk) {
            options->setVeloMinerListIndex(1);
            ASSERT_TRUE(testenv::Click(options->cmdUnload_View));
            QPointer<frmVeloMiners> hill = VeloMinerForms[2];
            ASSERT_TRUE(hill && hill->isVisible());
            hill->tsVelominers->setCurrentWidget(hill->fraUnloadOptions);
            hill->txtDescription->setText(QStringLiteral("Hill_Farm_2"));
            ASSERT_TRUE(testenv::Click(hill->cmdOk));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(hill);
            const QList<QStringList> records = dialoguetest::FoundIniRecords(home.appPath());
            ASSERT_EQ(records.size(), 2);
            EXPECT_EQ(records[1][74], QStringLiteral("Hill_Farm_2")) << "the other logger's OK wrote";
        } else if (later == Later::OptionsWindowClosing) {
            options->close();
            EXPECT_EQ(ends, std::vector<int>{0});
        }
    }
    // Escape or the close box on the window.
    static void drop(Then then, QPointer<frmAddVeloMiner>& w) {
        if (then == Then::Escape)
            ASSERT_TRUE(testenv::Press(w, Qt::Key_Escape));
        else
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(w) << "the window is gone";
        EXPECT_FALSE(ShownManualWindow());
    }

    frmOptions* options = nullptr;
    QStringList foundBefore;
    std::vector<int> ends;
};

// An add whose settings could not be written leaves nothing of the new logger in memory: no
// slot, record, list entry, settings window or key. The window stays with what was typed;
// dropped (Escape, the close box), no later write stores the logger; its OK once the disk
// has room stores it once.
TEST_F(ManualLoggerStore, AnAddThatCannotBeWrittenLeavesNoTraceAndOnlyItsOwnOkStoresIt) {
    struct Case {
        const char* name;
        Refused refused;
        Then then;
        Later later;
    };
    const Case cases[] = {
        {"a full disk, Escape, then another logger's OK", Refused::FullDisk, Then::Escape,
         Later::OtherLoggersOk},
        {"found.ini refused, the close box, then the options window's closing", Refused::FoundIni,
         Then::CloseBox, Later::OptionsWindowClosing},
        {"a full disk, then OK again", Refused::FullDisk, Then::OkAgain, Later::None},
        {"found.ini refused, then OK again", Refused::FoundIni, Then::OkAgain, Later::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const QStringList listBefore = listEntries();
        const int ownerBefore = modEmailList::ListOwner;
        ASSERT_TRUE(testenv::Click(options->cmdUnload_Add));
        QPointer<frmAddVeloMiner> w = ShownManualWindow();
        ASSERT_TRUE(w);
        w->cbxModel->setCurrentText(QStringLiteral("VX727"));
        w->cbxSeries->setCurrentText(QStringLiteral("Series 1"));
        w->txtSerial->setText(QStringLiteral("27183"));
        w->optEthernet->click();
        w->txtIP->setText(QStringLiteral("10.4.7.23"));
        w->txtTCPPort->setText(QStringLiteral("4001"));
        w->txtConnectionTimeout->setText(QStringLiteral("23"));

        refusedOk(c.refused, w->cmdOk);
        ASSERT_TRUE(w && w->isVisible()) << "the window stays with what it could not store";
        EXPECT_EQ(w->txtSerial->text() + w->txtIP->text() + w->txtTCPPort->text(),
                  QStringLiteral("2718310.4.7.234001"));
        EXPECT_TRUE(modFoundIni::AddingVeloMiner && modPanelState::NewVeloMiner) << "still adding";
        EXPECT_TRUE(vm::SettingsRecords[3].isEmpty());
        EXPECT_EQ(vm::Model[3] + vm::SerialNumber[3] + vm::PortOrAddress[3] + vm::IpAddress[3] +
                      vm::LoggerKey[3] + vm::ConnectionTimeout[3],
                  QString());
        EXPECT_EQ(vm::AddedByHand[3], 0);
        EXPECT_EQ(modOptions::Icons, QStringLiteral("6")) << "no key given out";
        EXPECT_EQ(modEmailList::ListOwner, ownerBefore);
        EXPECT_FALSE(VeloMinerForms[3]) << "no settings window";
        EXPECT_EQ(listEntries(), listBefore);
        if (c.refused == Refused::FullDisk) {
            EXPECT_EQ(foundLines(), foundBefore);
        }

        if (c.then != Then::OkAgain) {
            drop(c.then, w);
            EXPECT_FALSE(modFoundIni::AddingVeloMiner || modPanelState::NewVeloMiner);
            freeDisk();
            laterWrite(c.later);
            const QList<QStringList> records = dialoguetest::FoundIniRecords(home.appPath());
            ASSERT_EQ(records.size(), 2) << "the dropped logger is stored by no later write";
            EXPECT_EQ(foundLines()[0], foundBefore[0]);
            EXPECT_EQ(storedIcons(), QStringLiteral("6"));
            continue;
        }

        // Once the disk has room, OK stores the logger once, with a key never given out.
        freeDisk();
        responder.clear();
        ASSERT_TRUE(testenv::Click(w->cmdOk));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(w);
        EXPECT_TRUE(responder.boxes().empty()) << boxTexts().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(VeloMinerForms[3] && VeloMinerForms[3]->isVisible());
        EXPECT_EQ(VeloMinerForms[3]->windowTitle(),
                  QStringLiteral(" VX727 Series 1 veloMiner at 10.4.7.23:4001"));
        EXPECT_EQ(listEntries().size(), 3);
        const QList<QStringList> records = dialoguetest::FoundIniRecords(home.appPath());
        ASSERT_EQ(records.size(), 3) << "stored once";
        EXPECT_EQ(foundLines().mid(0, 2), foundBefore.mid(0, 2));
        const QStringList& added = records[2];
        EXPECT_EQ((QStringList{added[0], added[1], added[2], added[72], added[92]}),
                  (QStringList{"10.4.7.23:4001", "VX727 Series 1", "27183", "1", "23"}));
        // A full disk wrote no counter; a refused found.ini came after options.ini had taken
        // the counter past the number it meant to give, so the next number is given.
        const QString key = c.refused == Refused::FullDisk ? QStringLiteral("7") : QStringLiteral("8");
        EXPECT_EQ(added[76], QStringLiteral("::") + key);
        EXPECT_EQ(storedIcons(), key);
    }
}

// A change of a logger's link whose settings could not be written leaves the logger as
// stored: its record, its tables, its settings window's caption and the list. The window
// stays with what was typed; dropped, no later write stores the change; its OK once the
// disk has room stores it, keeping the logger's key.
TEST_F(ManualLoggerStore, AChangeThatCannotBeWrittenLeavesTheLoggerAsStored) {
    struct Case {
        const char* name;
        Refused refused;
        Then then;
        Later later;
    };
    const Case cases[] = {
        {"a full disk, Escape, then the options window's closing", Refused::FullDisk, Then::Escape,
         Later::OptionsWindowClosing},
        {"found.ini refused, the close box, then another logger's OK", Refused::FoundIni, Then::CloseBox,
         Later::OtherLoggersOk},
        {"a full disk, then OK again", Refused::FullDisk, Then::OkAgain, Later::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const QStringList listBefore = listEntries();
        const QString recordBefore = vm::SettingsRecords[1];
        options->setVeloMinerListIndex(0);
        ASSERT_TRUE(testenv::Click(options->cmdUnload_View));
        QPointer<frmVeloMiners> river = VeloMinerForms[1];
        ASSERT_TRUE(river && river->isVisible());
        const QString captionBefore = river->windowTitle();
        const QString serialBefore = river->lblSerialNumber->text();
        ASSERT_TRUE(testenv::Click(river->cmdSetCom));
        QPointer<frmAddVeloMiner> w = ShownManualWindow();
        ASSERT_TRUE(w);
        w->txtSerial->setText(QStringLiteral("27182"));
        w->optEthernet->click();
        w->txtIP->setText(QStringLiteral("10.4.7.23"));
        w->txtTCPPort->setText(QStringLiteral("4001"));
        w->txtConnectionTimeout->setText(QStringLiteral("23"));

        refusedOk(c.refused, w->cmdOk);
        ASSERT_TRUE(w && w->isVisible()) << "the window stays with what it could not store";
        EXPECT_TRUE(w->optEthernet->isChecked());
        EXPECT_EQ(w->txtIP->text(), QStringLiteral("10.4.7.23"));
        EXPECT_EQ(vm::SettingsRecords[1], recordBefore);
        EXPECT_EQ((QStringList{vm::PortOrAddress[1], vm::BaudOrPhone[1], vm::StopBits[1], vm::SerialNumber[1],
                               vm::ConnectionTimeout[1], vm::IpAddress[1], vm::IpPort[1]}),
                  (QStringList{"3", "9600", "1", "31415", "17", "", ""}));
        EXPECT_EQ(vm::VeloMinerLinkType[1], links::LinkType::RS232);
        EXPECT_EQ(river->windowTitle(), captionBefore);
        EXPECT_EQ(river->lblSerialNumber->text(), serialBefore);
        EXPECT_EQ(listEntries(), listBefore);

        if (c.then != Then::OkAgain) {
            drop(c.then, w);
            freeDisk();
            // The settings window's closing writes the settings too.
            river->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(river);
            laterWrite(c.later);
            EXPECT_EQ(foundLines()[0], foundBefore[0]) << "River_Station's line as it was";
            continue;
        }

        freeDisk();
        responder.clear();
        ASSERT_TRUE(testenv::Click(w->cmdOk));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(w);
        EXPECT_TRUE(responder.boxes().empty()) << boxTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(river->windowTitle(), QStringLiteral(" VX722 Series 2 veloMiner at 10.4.7.23:4001"));
        EXPECT_EQ(river->lblSerialNumber->text(), QStringLiteral("Serial : 27182"));
        const QList<QStringList> records = dialoguetest::FoundIniRecords(home.appPath());
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ((QStringList{records[0][0], records[0][2], records[0][3], records[0][6], records[0][76],
                               records[0][92]}),
                  (QStringList{"10.4.7.23:4001", "27182", "", "", "::4", "23"}));
        EXPECT_EQ(foundLines()[1], foundBefore[1]);
    }
}

// Pictures of the three link pages for a person to look at, on whatever display the test
// runs: into the folder KOHAUL_SHOTS_DIR names, else the test's own.
TEST_F(ManualLogger, PicturesOfEachLinkPage) {
    const QString folder = qEnvironmentVariable("KOHAUL_SHOTS_DIR", home.root());
    frmAddVeloMiner* w = open(false);
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    const QList<QPair<QRadioButton*, const char*>> pages{
        {w->optRS232, "serial"}, {w->optDialup, "modem"}, {w->optEthernet, "tcp"}};
    for (const auto& [option, name] : pages) {
        option->click();
        modReply::Delay(300);
        EXPECT_TRUE(w->grab().save(folder + QStringLiteral("/manual-") + QLatin1String(name) +
                                   QStringLiteral("-x") + scale + QStringLiteral(".png")));
    }
}

}  // namespace
