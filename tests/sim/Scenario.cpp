/*
 * Reads a scenario from "key = value" text into a Scenario, then answers its defaults. Each line's
 * key is looked up in a fixed table of readers that parse and store the value. A key missing from
 * the table goes to ReadDataKey, and after the last line FinishDataKeys checks the data keys as a
 * whole. The first failure stops parsing and yields nullopt with a message. The accessors at the
 * end replace empty fields with per-model or fixed defaults.
 */
#include "tests/sim/Scenario.h"

#include <QFile>
#include <QStringList>
#include <functional>

namespace sim {
namespace {

// Compared lower-cased, so "ON", "Yes" and "TRUE" count as true. Any other word gives nullopt,
// which the Switch reader turns into an error.
std::optional<bool> ParseSwitch(const QString& value) {
    const QString v = value.toLower();
    if (v == QLatin1String("on") || v == QLatin1String("yes") || v == QLatin1String("true") ||
        v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("off") || v == QLatin1String("no") || v == QLatin1String("false") ||
        v == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Refuses text toInt cannot read and any negative number; 0 is taken.
std::optional<int> ParseCount(const QString& value) {
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < 0) return std::nullopt;
    return n;
}

// One entry per key; each returns an error text, empty when the value was taken.
using KeyReader = std::function<QString(Scenario&, const QString&)>;

// Text, Switch and Count build a reader from a member pointer, so one helper serves every field of
// its type.
KeyReader Text(QString Scenario::*field) {
    return [field](Scenario& s, const QString& v) {
        s.*field = v;
        return QString();
    };
}

KeyReader Switch(bool Scenario::*field) {
    return [field](Scenario& s, const QString& v) {
        const auto b = ParseSwitch(v);
        if (!b) return QStringLiteral("expected on or off");
        s.*field = *b;
        return QString();
    };
}

KeyReader Count(int Scenario::*field) {
    return [field](Scenario& s, const QString& v) {
        const auto n = ParseCount(v);
        if (!n) return QStringLiteral("expected a whole number");
        s.*field = *n;
        return QString();
    };
}

// Built once, on first use. No key name appears twice, so at most one reader matches a key.
const QList<std::pair<QString, KeyReader>>& KeyReaders() {
    static const QList<std::pair<QString, KeyReader>> readers = {
        {QStringLiteral("model"),
         [](Scenario& s, const QString& v) {
             const ModelInfo* m = FindModel(v);
             if (!m)
                 return QStringLiteral("unknown model (known: %1)").arg(KnownModels().join(QLatin1Char(' ')));
             // Stores the name from the model table rather than the text as written.
             s.model = QLatin1String(m->name);
             return QString();
         }},
        {QStringLiteral("ident"), Text(&Scenario::ident)},
        {QStringLiteral("firmware"), Text(&Scenario::firmware)},
        {QStringLiteral("serial"),
         [](Scenario& s, const QString& v) {
             if (v.size() != 6) return QStringLiteral("a serial number has 6 characters");
             s.serial = v;
             return QString();
         }},
        {QStringLiteral("echo"), Switch(&Scenario::echo)},
        {QStringLiteral("silent"), Switch(&Scenario::silent)},
        {QStringLiteral("password"), Text(&Scenario::password)},
        {QStringLiteral("reply_delay_ms"), Count(&Scenario::replyDelayMs)},
        {QStringLiteral("baud"),
         [](Scenario& s, const QString& v) {
             // "any", in any case, is stored as baud 0.
             if (v.compare(QLatin1String("any"), Qt::CaseInsensitive) == 0) {
                 s.baud = 0;
                 return QString();
             }
             const auto n = ParseCount(v);
             if (!n) return QStringLiteral("expected a rate or \"any\"");
             s.baud = *n;
             return QString();
         }},
        {QStringLiteral("log"), Text(&Scenario::logPath)},
        {QStringLiteral("jobs"),
         [](Scenario& s, const QString& v) {
             // Replaces any earlier list; names are trimmed and empty ones dropped, so "a, ,b"
             // gives a and b.
             s.jobs.clear();
             for (const QString& name : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
                 if (!name.trimmed().isEmpty()) s.jobs << name.trimmed();
             return QString();
         }},
        {QStringLiteral("job_records"),
         [](Scenario& s, const QString& v) {
             s.jobRecords.clear();
             for (const QString& entry : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                 const QStringList parts = entry.split(QLatin1Char(':'));
                 // Each entry needs exactly one ':' and a whole number after it, so "A:5,B" fails
                 // on B.
                 const auto n = parts.size() == 2 ? ParseCount(parts[1].trimmed()) : std::nullopt;
                 if (!n || parts[0].trimmed().isEmpty()) return QStringLiteral("expected job:records, ...");
                 s.jobRecords.insert(parts[0].trimmed(), *n);
             }
             return QString();
         }},
        {QStringLiteral("current_job"), Text(&Scenario::currentJob)},
        {QStringLiteral("directory_quotes"), Switch(&Scenario::directoryQuotes)},
        {QStringLiteral("data_delete_fails"), Switch(&Scenario::dataDeleteFails)},
        {QStringLiteral("single_prompt"), Switch(&Scenario::singlePrompt)},
        {QStringLiteral("no_line_ends"), Switch(&Scenario::noLineEnds)},
        {QStringLiteral("modem_dial_result"), Text(&Scenario::modemDialResult)},
        {QStringLiteral("modem_guard_ms"), Count(&Scenario::modemGuardMs)},
        // ---- flash ----
        {QStringLiteral("bootstrap_fails"), Switch(&Scenario::bootstrapFails)},
        {QStringLiteral("flash_erase_fails"), Switch(&Scenario::flashEraseFails)},
        {QStringLiteral("reset_fails"), Switch(&Scenario::resetFails)},
        // delete
        {QStringLiteral("program_clear_fails"), Switch(&Scenario::programClearFails)},
        {QStringLiteral("card_clear_fails"), Switch(&Scenario::cardClearFails)},
        // ---- program ----
        {QStringLiteral("stored_data"), Switch(&Scenario::storedData)},
        {QStringLiteral("card_data"), Switch(&Scenario::cardData)},
        {QStringLiteral("card_present"), Switch(&Scenario::cardPresent)},
        {QStringLiteral("program_error_line"), Count(&Scenario::programErrorLine)},
        {QStringLiteral("program_error_delay_ms"), Count(&Scenario::programErrorDelayMs)},
        {QStringLiteral("program_error_text"), Text(&Scenario::programErrorText)},
        // ---- control panel dialogues: garbage on a line, links that drop mid-transfer ----
        {QStringLiteral("garbage_bytes"), Count(&Scenario::garbageBytes)},
        {QStringLiteral("garbage_seed"), Count(&Scenario::garbageSeed)},
        {QStringLiteral("fault_program_drop_after"), Count(&Scenario::programDropAfter)},
        {QStringLiteral("fault_bootstrap_drop_after"), Count(&Scenario::bootstrapDropAfter)},
    };
    return readers;
}

}  // namespace

Scenario Scenario::forModel(const QString& model) {
    Scenario s;
    const ModelInfo* m = FindModel(model);
    s.model = m ? QLatin1String(m->name) : model;
    return s;
}

std::optional<Scenario> Scenario::parse(const QString& text, QString* error) {
    Scenario s;
    // Lines are numbered from 1 in error texts; blank lines and lines starting with '#' are
    // skipped.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        auto fail = [&](const QString& why) {
            if (error) *error = QStringLiteral("line %1: %2: %3").arg(i + 1).arg(why, line);
            return std::nullopt;
        };
        // Only the first '=' splits, so a value may itself contain '='.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) return fail(QStringLiteral("expected key = value"));
        // Table keys are matched lower-cased, while ReadDataKey gets the key with its case as
        // written.
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        const KeyReader* reader = nullptr;
        for (const auto& [name, r] : KeyReaders()) {
            if (name == key) reader = &r;
        }
        if (!reader) {
            QString why;
            const DataKey taken = ReadDataKey(s.data, line.left(eq).trimmed(), value, &why);
            if (taken == DataKey::Bad) return fail(why);
            // A key that neither the table nor ReadDataKey claims is an error.
            if (taken == DataKey::NotMine) return fail(QStringLiteral("unknown key"));
            continue;
        }
        // A key given twice keeps the later value, since every table reader overwrites or clears
        // its field.
        const QString why = (*reader)(s, value);
        if (!why.isEmpty()) return fail(why);
    }
    // Data keys are checked only after every line, because they depend on jobBased() and the job
    // list, which may come later; this error has no line number.
    if (const QString why = FinishDataKeys(s.data, s.jobBased(), s.jobs); !why.isEmpty()) {
        if (error) *error = why;
        return std::nullopt;
    }
    return s;
}

std::optional<Scenario> Scenario::load(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString why;
    // Read as UTF-8. A parse error is prefixed with the path, giving "path: line N: reason: text".
    auto s = parse(QString::fromUtf8(file.readAll()), &why);
    if (!s && error) *error = QStringLiteral("%1: %2").arg(path, why);
    return s;
}

const ModelInfo& Scenario::modelInfo() const {
    const ModelInfo* m = FindModel(model);
    // An unknown model name, which forModel keeps as written, falls back to the VX422 entry.
    return m ? *m : *FindModel(QStringLiteral("VX422"));
}

QString Scenario::identCode() const {
    if (!ident.isEmpty()) return ident;
    const ModelInfo& m = modelInfo();
    // Without an ident, only older-family models get a code: base code, comma, default series
    // digit.
    if (m.family != Family::Older) return {};
    return QLatin1String(m.baseCode) + QLatin1Char(',') + QLatin1Char(m.defaultSeriesDigit);
}

QString Scenario::firmwareVersion() const {
    // An empty firmware field means the model's default firmware.
    return firmware.isEmpty() ? QString::fromLatin1(modelInfo().defaultFirmware) : firmware;
}

QString Scenario::serialNumber() const {
    // An empty serial field gives the fixed serial "123456".
    return serial.isEmpty() ? QStringLiteral("123456") : serial;
}

}  // namespace sim
