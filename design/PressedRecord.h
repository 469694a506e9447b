#pragma once
// A press acts on the record pressed. A row action remembers the record's id
// (and which of its parts was pressed: a button, the row itself) at the press;
// the release acts only when the same record, and the same part, is still
// under the pointer. Rows that moved, vanished or were replaced under a held
// button act on nothing.
#include <optional>
#include <utility>

namespace VLDesign {

template <class Id>
class PressedRecord {
public:
    void press(Id id, int part = 0) { m_pressed = Pressed{std::move(id), part}; }

    // Presses the record under the pointer; a press on no record ends any press.
    void pressOn(const std::optional<Id>& under, int part = 0)
    {
        if (under)
            press(*under, part);
        else
            cancel();
    }

    // Ends the press. Returns the id to act on: the one pressed, when `under`
    // (the record now under the pointer) is that same record and part.
    std::optional<Id> release(const std::optional<Id>& under, int part = 0)
    {
        auto pressed = std::exchange(m_pressed, std::nullopt);
        if (!pressed || !under || !(*under == pressed->id) || part != pressed->part)
            return std::nullopt;
        return std::move(pressed->id);
    }

    void cancel() { m_pressed.reset(); }
    bool isPressed() const { return m_pressed.has_value(); }
    // The pressed record (for painting it pressed), if any.
    const Id* id() const { return m_pressed ? &m_pressed->id : nullptr; }
    int part() const { return m_pressed ? m_pressed->part : -1; }

private:
    struct Pressed {
        Id id;
        int part;
    };
    std::optional<Pressed> m_pressed;
};

} // namespace VLDesign
