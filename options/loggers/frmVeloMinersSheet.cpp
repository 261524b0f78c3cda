/*
 * Builds the specification sheet of the details page and fills it in for one logger model.
 * buildSpecificationSheet creates the named labels of the Frame1 grid and the hidden picture
 * label, so it must run before the other two methods, which only write into those controls.
 * ShowModelSpecifications clears the twelve specification lines, then takes the sheet text and the
 * flash setting from modModelSheet::ModelSheet. For a logger in a slot, it also writes the serial
 * number and firmware lines from the shared settings. ShowModelPicture shows the picture drawn by
 * modModelPictures, or hides the label when the model has no picture.
 */
#include <QGridLayout>
#include <array>

#include "library/modIdentify.h"
#include "library/modLanguage.h"
#include "options/loggers/frmVeloMiners.h"
#include "options/loggers/modModelPictures.h"
#include "options/loggers/modModelSheet.h"
#include "platform/NamedControl.h"

// The specification sheet of the details page.

void frmVeloMiners::buildSpecificationSheet() {
    Frame1 = platform::NamedControl<QGroupBox>(this, QStringLiteral("Frame1"));
    Frame1->setTitle(QStringLiteral("Specifications"));
    auto* grid = new QGridLayout(Frame1);
    // Creates a named label inside Frame1 and places it in the grid. The heading takes row 0, the
    // left column rows 1 to 9, and the right column rows 2 to 8.
    auto label = [&](const char* name, int row, int column) {
        auto* l = platform::NamedControl<QLabel>(Frame1, QLatin1String(name));
        grid->addWidget(l, row, column);
        return l;
    };
    lblHeading = label("lblHeading", 0, 0);
    lblModel = label("lblModel", 1, 0);
    lblSerialNumber = label("lblSerialNumber", 2, 0);
    lblProcessor = label("lblProcessor", 2, 1);
    lblFirmwareVersion = label("lblFirmwareVersion", 3, 0);
    lblMemory = label("lblMemory", 3, 1);
    lblFirmwareMedia = label("lblFirmwareMedia", 4, 0);
    lblMemoryCard = label("lblMemoryCard", 4, 1);
    lblAnalogChannels = label("lblAnalogChannels", 5, 0);
    lblRS232 = label("lblRS232", 5, 1);
    lblSamplesPerSec = label("lblSamplesPerSec", 6, 0);
    lblEthernet = label("lblEthernet", 6, 1);
    lblDigitalChannels = label("lblDigitalChannels", 7, 0);
    lblFTP = label("lblFTP", 7, 1);
    lblDisplay = label("lblDisplay", 8, 0);
    lblUSB = label("lblUSB", 8, 1);
    lblBootstrapVersion = label("lblBootstrapVersion", 9, 0);

    // The picture label belongs to the form, not to the grid. Its fixed size matches the drawn
    // pixmaps, and it stays hidden until ShowModelPicture finds a picture.
    imgVeloMiners = platform::NamedControl<QLabel>(this, QStringLiteral("imgVeloMiners"));
    imgVeloMiners->setFixedSize(modModelPictures::kPictureSize);
    imgVeloMiners->hide();
}

void frmVeloMiners::ShowModelSpecifications(QString& model) {
    namespace sheet = modModelSheet;
    namespace settings = modVeloMinerSettings;
    // In the order of sheet::Line.
    const std::array<QLabel*, sheet::kLines> lines{
        lblAnalogChannels, lblDigitalChannels, lblDisplay,   lblEthernet, lblFirmwareMedia, lblFTP,
        lblMemory,         lblMemoryCard,      lblProcessor, lblRS232,    lblSamplesPerSec, lblUSB};
    // Lines the new sheet does not write (the USB line of a VX422, or every line of an unknown
    // model) must not keep the previous model's text. The serial and firmware labels are not
    // cleared here.
    for (QLabel* line : lines)
        line->clear();

    // Outside a slot the series text stays empty, so StoredModel gives back the model unchanged.
    const bool isSlot = settings::IsSlot(Tag);
    const QString seriesText = isSlot ? modIdentify::SeriesText[Tag] : QString();
    const QString sheetModel = sheet::SheetModel(model, seriesText);
    // The caller's model is replaced with its stored form. For example, "VX72" with series text
    // "1" becomes "VX72 Series 1", and the sheet then finds the "VX72 " and "Series 1" rows.
    model = sheet::StoredModel(model, seriesText);

    if (isSlot) {
        QString& serial = settings::SerialNumber[Tag];
        // The fallback texts are written into the shared settings themselves, through the
        // reference, not only onto the label.
        if (serial.isEmpty()) serial = QStringLiteral("none");
        lblSerialNumber->setText(QStringLiteral("Serial : ") + serial);

        QString& firmware = settings::FirmwareVersion[Tag];
        if (firmware.isEmpty()) firmware = QStringLiteral("Unknown");
        lblFirmwareVersion->setText((modLanguage::LanguageInUse
                                         ? modLanguage::GetLangText(sheet::kFirmwareVersionEntry)
                                         : QStringLiteral("Firmware Version")) +
                                    QStringLiteral(" : ") + firmware);
    }

    const sheet::Sheet written = sheet::ModelSheet(sheetModel, modLanguage::LanguageInUse);
    for (const sheet::SheetLine& line : written.lines) {
        // The index only holds while the lines array keeps the order of sheet::Line.
        QLabel* label = lines[static_cast<size_t>(line.line)];
        // Entry 0 marks a line written whole: every line in English mode, and the USB line in
        // language mode.
        if (line.entry == 0)
            label->setText(line.text);
        else
            modLanguage::SetCaptionFromLang(label, line.entry, line.text);
    }
    // A sheet with no series row leaves the flash buttons and flashOffered_ as they were.
    if (written.flashEnabled) {
        flashOffered_ = *written.flashEnabled;
        cmdFlash->setEnabled(flashOffered_);
        cmdFlashClear->setEnabled(flashOffered_);
    }
}

void frmVeloMiners::ShowModelPicture(const QString& model) {
    const int picture = modModelSheet::PictureNumber(model);
    // PictureNumber gives 0 for a model with no key. Hiding the label stops the last model's
    // picture from staying on screen.
    if (picture == 0) {
        imgVeloMiners->clear();
        imgVeloMiners->hide();
        return;
    }
    // Drawing at the label's own pixel ratio keeps the picture sharp on high-density screens.
    imgVeloMiners->setPixmap(modModelPictures::ModelPicture(picture, imgVeloMiners->devicePixelRatioF()));
    imgVeloMiners->show();
}
