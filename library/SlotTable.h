#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

// Tables indexed as the loggers' settings number them: by logger slot (1 to 50; element 0
// belongs to no logger) or by schedule (0 to 11, A to K and X). The index is an int, as the
// slot and schedule numbers are, and it is checked here once: an index out of range reaches
// a spare element past the end, never memory that is not the table's.
namespace tables {

constexpr int kSlots = 50;
constexpr int kScheduleRow = 12;

// A logger slot: 1 to 50.
constexpr bool IsSlot(int slot) {
    return slot >= 1 && slot <= kSlots;
}

template <class T, int N>
class Table {
public:
    using value_type = T;

    Table() = default;
    // The first elements in order; the rest keep their default value.
    Table(std::initializer_list<T> values) {
        int i = 0;
        for (const T& value : values)
            if (i < N) items_[static_cast<std::size_t>(i++)] = value;
    }

    T& operator[](int index) { return items_[Checked(index)]; }
    const T& operator[](int index) const { return items_[Checked(index)]; }

    void fill(const T& value) { items_.fill(value); }
    static constexpr int size() { return N; }

    // Every element of the range, 0 to N - 1.
    T* begin() { return items_.data(); }
    T* end() { return items_.data() + N; }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + N; }

    // Equal when every element of the range is; the spare does not count.
    bool operator==(const Table& other) const {
        for (int i = 0; i < N; ++i)
            if (!((*this)[i] == other[i])) return false;
        return true;
    }

private:
    static constexpr std::size_t Checked(int index) {
        return index >= 0 && index < N ? static_cast<std::size_t>(index) : static_cast<std::size_t>(N);
    }
    std::array<T, N + 1> items_{};  // the last element is the spare
};

// One value per logger slot, indexed 1 to 50.
template <class T>
using PerSlot = Table<T, kSlots + 1>;
// One value per schedule, indexed 0 to 11.
template <class T>
using PerSchedule = Table<T, kScheduleRow>;

}  // namespace tables
