/*
 * Draws each logger model's picture with QPainter rather than loading images. kLooks, indexed by
 * picture number minus one, gives each model its family, channel counts, display, USB and PC card
 * slot. ModelPicture makes a transparent pixmap sized for the device pixel ratio. It then paints
 * either the dashed question-mark case of the Unknown family, or the case, face, sockets and
 * terminal strips in that order, each drawn over the last. All coordinates are device-independent
 * pixels inside kPictureSize.
 */
#include "options/loggers/modModelPictures.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>

namespace modModelPictures {

namespace {

// JobBased selects the dark case, the orange band and the Ethernet socket. In kLooks, Unknown is
// only picture 10.
enum class Family { Older, JobBased, Unknown };

// What a picture shows: the name plate and the parts that tell the models apart.
struct Look {
    const char* name;
    Family family;
    // Only the halved and capped counts of DrawTerminals reach the picture.
    int analogChannels;
    int digitalChannels;
    bool display;
    bool usb;
    bool pcCard;  // the PC card slot of the VX422
};

// Pictures 1 to 14, in their numbers' order.
constexpr std::array<Look, 14> kLooks{{
    {"VX72", Family::Older, 15, 9, false, false, false},
    {"VX722", Family::Older, 30, 8, false, false, false},
    {"VX727", Family::Older, 30, 8, false, false, false},
    {"VX737", Family::Older, 30, 8, false, false, false},
    {"VX922", Family::Older, 30, 8, true, false, false},
    {"VX927", Family::Older, 30, 8, true, false, false},
    {"VX937", Family::Older, 30, 8, true, false, false},
    {"VX422", Family::JobBased, 36, 16, false, false, true},
    {"VX73", Family::Older, 3, 9, false, false, false},
    {"", Family::Unknown, 0, 0, false, false, false},
    {"VX76", Family::Older, 0, 8, false, false, false},
    {"VX42", Family::JobBased, 12, 8, true, true, false},
    {"VX43", Family::JobBased, 4, 4, false, true, false},
    {"VX47", Family::JobBased, 16, 8, true, true, false},
}};

// This leaves a 4-pixel margin left and right (4 + 168 = 172 of 176) and ends at 106 of 112 pixels
// down.
constexpr QRectF kCase(4, 6, 168, 100);
constexpr qreal kBandHeight = 22;
constexpr qreal kTerminalWidth = 6;
// The 16-pixel terminals span 80 to 96, inside the case bottom at 106.
constexpr qreal kStripTop = 80;
constexpr int kMostAnalogTerminals = 14;  // one terminal shown for two channels, up to a strip's width
constexpr int kMostDigitalTerminals = 6;

QColor CaseColour(const Look& look) {
    return look.family == Family::JobBased ? QColor(0x4a, 0x55, 0x61) : QColor(0xd7, 0xdd, 0xe3);
}

// Orange for the job-based series; the older series blue, teal with a display.
QColor BandColour(const Look& look) {
    if (look.family == Family::JobBased) return {0xd9, 0x82, 0x2b};
    return look.display ? QColor(0x1f, 0x7a, 0x7a) : QColor(0x2f, 0x5d, 0x8a);
}

void DrawCase(QPainter& p, const Look& look) {
    QPainterPath body;
    body.addRoundedRect(kCase, 9, 9);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
    p.setBrush(CaseColour(look));
    p.drawPath(body);

    // The name band across the top, clipped to the rounded case.
    p.save();
    // Without the clip, the band's square corners would stick out past the rounded top corners of
    // the case.
    p.setClipPath(body);
    p.fillRect(QRectF(kCase.left(), kCase.top(), kCase.width(), kBandHeight), BandColour(look));
    p.restore();
    p.setBrush(Qt::NoBrush);
    // The outline is stroked again with no brush so the band does not cover the case edge.
    p.drawPath(body);

    QFont font;
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The text box stops 110 pixels in, leaving the right of the band free for the power lamp.
    p.drawText(QRectF(kCase.left() + 10, kCase.top(), 100, kBandHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QLatin1String(look.name));

    // Power lamp.
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    p.setBrush(QColor(0x4c, 0xd1, 0x37));
    // The lamp is centred in the band: x = 172 - 14 = 158, y = 6 + 11 = 17.
    p.drawEllipse(QPointF(kCase.right() - 14, kCase.top() + kBandHeight / 2), 4, 4);
}

void DrawFace(QPainter& p, const Look& look) {
    if (look.display) {
        const QRectF screen(16, 36, 74, 30);
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5));
        p.setBrush(QColor(0xa9, 0xc9, 0x8e));
        p.drawRoundedRect(screen, 3, 3);
        // A trace of readings on the screen.
        QPolygonF trace;
        // Heights are fractions of the screen's inner height. With 9 points 7.7 apart, the trace
        // runs from x 22 to 89.6 and from y 40 to 62, inside the screen at 16 to 90 and 36 to 66.
        const std::array<qreal, 9> heights{0.6, 0.4, 0.5, 0.2, 0.35, 0.3, 0.65, 0.5, 0.55};
        for (size_t i = 0; i < heights.size(); ++i)
            trace << QPointF(screen.left() + 6 + static_cast<qreal>(i) * 7.7,
                             screen.top() + 4 + heights[i] * (screen.height() - 8));
        p.setPen(QPen(QColor(0x1d, 0x33, 0x1a), 1.6));
        p.drawPolyline(trace);
        // Models with a display get no status lamps.
        return;
    }
    // Status lamps where there is no display.
    const std::array<QColor, 3> lamps{QColor(0x4c, 0xd1, 0x37), QColor(0xf2, 0xc1, 0x2e),
                                      QColor(0xd9, 0x3a, 0x2b)};
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    for (size_t i = 0; i < lamps.size(); ++i) {
        p.setBrush(lamps[i]);
        p.drawEllipse(QPointF(22 + static_cast<qreal>(i) * 14, 50), 4, 4);
    }
}

// The sockets on the right: RS232 on every model, Ethernet and USB or the PC card slot
// on the job-based series.
void DrawSockets(QPainter& p, const Look& look) {
    const QColor metal(0x9a, 0xa3, 0xab);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.2));
    p.setBrush(metal);
    // The trapezoid is wider at the top; the nine pins sit five over four, the lower row offset by
    // half the 5.5 pitch (129 + 2.75 = 131.75).
    const QPolygonF serial{QPointF(122, 36), QPointF(158, 36), QPointF(154, 50), QPointF(126, 50)};
    p.drawPolygon(serial);
    p.setBrush(QColor(0x20, 0x20, 0x20));
    for (int pin = 0; pin < 5; ++pin)
        p.drawEllipse(QPointF(129 + pin * 5.5, 41), 1.1, 1.1);
    for (int pin = 0; pin < 4; ++pin)
        p.drawEllipse(QPointF(131.75 + pin * 5.5, 45.5), 1.1, 1.1);

    // The older series stop after the serial socket.
    if (look.family != Family::JobBased) return;
    // Ethernet: a square socket with its latch notch.
    p.setBrush(QColor(0x25, 0x25, 0x25));
    p.drawRect(QRectF(122, 56, 16, 14));
    p.setBrush(metal);
    p.drawRect(QRectF(127, 66, 6, 4));
    // USB and the PC card share the area from x 143 to 160; in kLooks no model has both.
    if (look.usb) {
        p.setBrush(metal);
        p.drawRect(QRectF(144, 59, 16, 7));
        p.setBrush(QColor(0x25, 0x25, 0x25));
        p.drawRect(QRectF(146, 61, 12, 2));
    }
    if (look.pcCard) {
        p.setBrush(QColor(0x25, 0x25, 0x25));
        p.drawRect(QRectF(143, 55, 4, 16));
        p.drawRect(QRectF(151, 55, 4, 16));
    }
}

void DrawTerminals(QPainter& p, const Look& look) {
    // One terminal per two channels, rounded up, then capped. For example, a VX72 gets (15 + 1) /
    // 2 = 8 analogue and 5 digital terminals, and a VX422 gets 18 capped to 14 and 8 capped to 6.
    // At the cap, the strips end at x 138.
    const int analog = std::min((look.analogChannels + 1) / 2, kMostAnalogTerminals);
    const int digital = std::min((look.digitalChannels + 1) / 2, kMostDigitalTerminals);
    qreal x = 14;
    auto strip = [&](int count, const QColor& colour) {
        for (int i = 0; i < count; ++i, x += kTerminalWidth) {
            p.setPen(QPen(QColor(0x20, 0x20, 0x20), 0.8));
            p.setBrush(colour);
            p.drawRect(QRectF(x, kStripTop, kTerminalWidth, 16));
            p.setBrush(QColor(0xc8, 0xc8, 0xc8));
            p.drawEllipse(QPointF(x + kTerminalWidth / 2, kStripTop + 5), 2, 2);
        }
        // The 4-pixel gap follows every strip, even an empty one such as the VX76's zero analogue
        // terminals.
        x += 4;
    };
    strip(analog, QColor(0x2e, 0x8b, 0x57));
    strip(digital, QColor(0xe0, 0x8a, 0x1e));
}

void DrawUnknown(QPainter& p) {
    QPen dashed(QColor(0x70, 0x70, 0x70), 2, Qt::DashLine);
    p.setPen(dashed);
    p.setBrush(QColor(0xee, 0xee, 0xee));
    p.drawRoundedRect(kCase, 9, 9);
    QFont font;
    font.setPixelSize(64);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.drawText(kCase, Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

QPixmap ModelPicture(int picture, qreal devicePixelRatio) {
    // PictureNumber's 0, and any number past the table, give a null pixmap.
    if (picture < 1 || picture > static_cast<int>(kLooks.size())) return {};
    const Look& look = kLooks[static_cast<size_t>(picture - 1)];

    // The pixmap is made in device pixels (ratio 2 gives 352 by 224), and setting the ratio keeps
    // painter coordinates at 176 by 112.
    QPixmap pixmap(kPictureSize * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Transparent fill lets the background show outside the rounded corners.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (look.family == Family::Unknown) {
        DrawUnknown(p);
        return pixmap;
    }
    // The case must come first; the face, sockets and terminals are painted over it.
    DrawCase(p, look);
    DrawFace(p, look);
    DrawSockets(p, look);
    DrawTerminals(p, look);
    return pixmap;
}

}  // namespace modModelPictures
