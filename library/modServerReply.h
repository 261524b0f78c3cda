#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/HiddenTextBox.h"

// A mail or file server's reply, judged by its status code at the start of its last line,
// as both programs' mail and login dialogues wait for it.
namespace modServerReply {

// What the complete lines of the reply buffer say to a wait for marker (a status code, or
// a code and its text such as "334 VXNlcm5hbWU6"). A reply is judged by its last line only,
// the one with a blank or nothing after the code: Passed when that line starts with the
// marker; Refused when it has a 4xx or 5xx code; any other reply (a greeting that came
// late) is not the answer, and the wait goes on. Digits inside a reply's text never count.
enum class ReplyVerdict { Pending, Passed, Refused };
ReplyVerdict JudgeReply(const QString& buffer, const QString& marker);

// The same judgement for a wait that takes any of several markers: the index of the marker
// the reply passed with, kRefused, or kPending.
constexpr int kRefused = -1;
constexpr int kPending = -2;
int JudgeReply(const QString& buffer, const QStringList& markers);

// Whether the reply in the buffer (an EHLO reply) names the extension on a line of its own:
// "250-STARTTLS" or "250 STARTTLS", in any case, with or without parameters after it.
bool OffersExtension(const QString& buffer, const QString& extension);

// Waits, with events flowing, until the reply in the buffer is judged, at most limitMs
// (already scaled): the index of the marker it passed with, or -1 after a refusal, the
// time-out or a stop (stop, when given, is asked while nothing new has arrived).
int AwaitReply(const platform::HiddenTextBox& buffer, const QStringList& markers, double limitMs,
               const std::function<bool()>& stop = {});

}  // namespace modServerReply
