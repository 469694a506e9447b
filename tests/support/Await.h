#pragma once
// Runs the Qt event loop until a coroutine finishes, for tests.
#include <QCoroTask>

namespace velmo::test {

template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace velmo::test
