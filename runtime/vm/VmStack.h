#pragma once

#include "runtime/vm/Value.h"

#include <cstddef>
#include <memory>
#include <new>

namespace vesk::vm::interp {

// The interpreter's value stack: one block reserved up front and never moved, so the
// loop can keep the top in a register and built-ins may hold pointers into it across
// calls back. Only the pages actually used are ever touched.
class ValueStack {
public:
    explicit ValueStack(std::size_t capacity)
        : m_base(std::allocator<Value>().allocate(capacity)), m_top(m_base), m_limit(m_base + capacity)
    {
    }
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;
    ~ValueStack()
    {
        resize(0);
        std::allocator<Value>().deallocate(m_base, static_cast<std::size_t>(m_limit - m_base));
    }

    std::size_t size() const { return static_cast<std::size_t>(m_top - m_base); }
    std::size_t capacity() const { return static_cast<std::size_t>(m_limit - m_base); }
    bool empty() const { return m_top == m_base; }
    Value& back() { return m_top[-1]; }
    const Value& back() const { return m_top[-1]; }
    Value& operator[](std::size_t i) { return m_base[i]; }
    Value* begin() { return m_base; }
    Value* end() { return m_top; }

    // Callers keep within capacity: frames, arguments and local growth are checked
    // against the interpreter's limit, and straight-line code pushes at most two values
    // per instruction between those checks (see Vm).
    void push_back(const Value& value) { new (m_top++) Value(value); }
    void push_back(Value&& value) { new (m_top++) Value(std::move(value)); }
    void emplace_back() { new (m_top++) Value(); }
    void pop_back() { (--m_top)->~Value(); }
    void resize(std::size_t n)
    {
        Value* target = m_base + n;
        while (m_top > target)
            (--m_top)->~Value();
        while (m_top < target)
            new (m_top++) Value();
    }

    // The loop's view of the top.
    Value* top() const { return m_top; }
    void set_top(Value* top) { m_top = top; }
    Value* base() const { return m_base; }

private:
    Value* m_base;
    Value* m_top;
    Value* m_limit;
};

}  // namespace vesk::vm::interp
