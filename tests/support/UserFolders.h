#pragma once
// A state folder and a home folder of the test's own ($XDG_STATE_HOME and
// $HOME), for code that sets files aside there; the previous values come
// back when the guard ends.
#include <QByteArray>
#include <QTemporaryDir>

#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

namespace velmo::test {

class UserFolders {
public:
    UserFolders()
    {
        for (auto& [name, before] : m_before) {
            if (const char* value = std::getenv(name))
                before = QByteArray(value);
        }
        ::setenv("XDG_STATE_HOME", state().toLocal8Bit().constData(), 1);
        ::setenv("HOME", home().toLocal8Bit().constData(), 1);
    }
    ~UserFolders()
    {
        for (const auto& [name, before] : m_before) {
            if (before)
                ::setenv(name, before->constData(), 1);
            else
                ::unsetenv(name);
        }
    }
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;

    QString state() const { return m_dir.filePath("state"); }
    QString home() const { return m_dir.filePath("home"); }

private:
    QTemporaryDir m_dir;
    std::array<std::pair<const char*, std::optional<QByteArray>>, 2> m_before{{{"XDG_STATE_HOME", {}}, {"HOME", {}}}};
};

} // namespace velmo::test
