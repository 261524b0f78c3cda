#include "options/panel/frmOptions.h"

#include <QVBoxLayout>

#include "library/modPanelState.h"
#include "platform/NamedControl.h"

namespace {
// A control of the window, placed below the ones made before it, with its caption.
template <class T>
T* Named(QWidget* parent, const char* name, const QString& caption = QString()) {
    auto* control = platform::NamedControl<T>(parent, QLatin1String(name));
    if constexpr (!std::is_same_v<T, QComboBox>) control->setText(caption);
    parent->layout()->addWidget(control);
    return control;
}
}  // namespace

frmOptions::frmOptions() {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral(" veloMiner KoHaul Options"));
    setLayout(new QVBoxLayout);
    cbxUnload_VeloMiners = Named<QComboBox>(this, "cbxUnload_VeloMiners");
    cbxUnload_Ports = Named<QComboBox>(this, "cbxUnload_Ports");
    cmdUnload_FindVelominers = Named<QPushButton>(this, "cmdUnload_FindVelominers", QStringLiteral("Find"));
    cmdUnload_Add = Named<QPushButton>(this, "cmdUnload_Add", QStringLiteral("Add"));
    cmdUnload_View = Named<QPushButton>(this, "cmdUnload_View", QStringLiteral("View"));
    cmdUnload_Delete = Named<QPushButton>(this, "cmdUnload_Delete", QStringLiteral("Delete"));
    cmdUnload_Unload = Named<QPushButton>(this, "cmdUnload_Unload", QStringLiteral("Unload"));
    cmdTerminal = Named<QPushButton>(this, "cmdTerminal", QStringLiteral("Terminal"));
    chkUnload_FindPorts = Named<QCheckBox>(this, "chkUnload_FindPorts", QStringLiteral("Find Ports"));
    cmdSMTPTestLogin = Named<QPushButton>(this, "cmdSMTPTestLogin", QStringLiteral("Test Login"));
    cmdFTPTestLogin = Named<QPushButton>(this, "cmdFTPTestLogin", QStringLiteral("Test Login"));
    cmdApply = Named<QPushButton>(this, "cmdApply", QStringLiteral("Apply"));
    cmdCancel = Named<QPushButton>(this, "cmdCancel", QStringLiteral("Cancel"));
    cmdOk = Named<QPushButton>(this, "cmdOk", QStringLiteral("OK"));
    // A pick by the user is a click; selections made by code call the handler themselves.
    connect(cbxUnload_VeloMiners, &QComboBox::activated, this, [this] { cbxUnload_VeloMiners_Click(); });
}

frmOptions::~frmOptions() = default;

// STAND-IN of the start-up branch (see the header): the opening's end only.
frmOptions& frmOptions::Load() {
    frmOptions& window = instance();
    if (!window.loadRan_) {
        window.loadRan_ = true;
        modPanelState::OptionsShown = true;
    }
    return window;
}

void frmOptions::setVeloMinerListIndex(int index) {
    cbxUnload_VeloMiners->setCurrentIndex(index);
    cbxUnload_VeloMiners_Click();
}

void frmOptions::cbxUnload_VeloMiners_Click() {
    if (isVisible() && !modPanelState::SearchRunning) cmdUnload_View->setFocus();
}
