#pragma once

#include <QPixmap>
#include <QSize>

// The model pictures of the logger settings window, drawn as they are needed: a logger
// case per model with its name plate, display, terminal strips and sockets, and a
// question mark for a logger of unknown model.
namespace modModelPictures {

constexpr QSize kPictureSize(176, 112);  // device-independent pixels

// Picture 1 to 14 (modModelSheet::PictureNumber) drawn for the given device pixel ratio;
// a null pixmap for any other number.
QPixmap ModelPicture(int picture, qreal devicePixelRatio = 1.0);

}  // namespace modModelPictures
