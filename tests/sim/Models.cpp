/*
 * Holds the fixed table of the logger models the simulator can play, each with its family, banner,
 * serial position, base code, default series digit and firmware. Lookups scan the table in its
 * written order.
 */
#include "tests/sim/Models.h"

#include <iterator>

namespace sim {
namespace {

// VX73 and VX76 exist only in series 3 (",7"); the others default to series 2 (",5").
constexpr ModelInfo kModels[] = {
    {"VX42", Family::JobBased, "veloMiner 42 ", 27, "", 0, "3.10"},
    {"VX43", Family::JobBased, "veloMiner 43 ", 27, "", 0, "3.10"},
    {"VX47", Family::JobBased, "veloMiner 47 ", 27, "", 0, "3.10"},
    {"VX422", Family::JobBased, "veloMiner 422 ", 22, "", 0, "2.01.0003"},
    {"VX72", Family::Older, "", 0, ":51", '5', "1.23"},
    {"VX73", Family::Older, "", 0, ":57", '7', "1.23"},
    {"VX76", Family::Older, "", 0, ":59", '7', "1.23"},
    {"VX722", Family::Older, "", 0, ":52", '5', "1.23"},
    {"VX727", Family::Older, "", 0, ":53", '5', "1.23"},
    {"VX737", Family::Older, "", 0, ":553", '5', "1.23"},
    {"VX922", Family::Older, "", 0, ":524", '5', "1.23"},
    {"VX927", Family::Older, "", 0, ":534", '5', "1.23"},
    {"VX937", Family::Older, "", 0, ":5534", '5', "1.23"},
};

}  // namespace

const ModelInfo* FindModel(const QString& name) {
    for (const auto& m : kModels) {
        // Letter case is ignored, so "vx422" finds "VX422". The pointer refers to the static table
        // and stays valid for the whole program.
        if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) return &m;
    }
    return nullptr;
}

QStringList KnownModels() {
    QStringList names;
    // Names come in table order.
    for (const auto& m : kModels)
        names << QLatin1String(m.name);
    return names;
}

}  // namespace sim
