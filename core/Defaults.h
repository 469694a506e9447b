#pragma once
// The terminal's settings store: typed values under the keys the terminal
// uses ("velmo.session", "watchWidth", ...), kept as one JSON document in the
// user's config folder. The file is read once, when the store is made, and
// rewritten atomically on every change.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace velmo {

class Defaults {
public:
    // The store of the running terminal, at standardPath().
    static Defaults& standard();
    // "<config folder>/velmo-terminal/defaults.json".
    static QString standardPath();

    explicit Defaults(QString filePath);

    // Each getter gives no value for a missing key or for a value stored with another type.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<std::int64_t> integer(const QString& key) const;
    // Integers read as doubles too, as a number typed into a JSON file by hand would be.
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    // A map from text to integer; none when any value is not an integer.
    std::optional<QHash<QString, std::int64_t>> integerMap(const QString& key) const;

    bool contains(const QString& key) const;

    // Setters return false when the file could not be written; the value is
    // kept in memory either way, so the running terminal stays consistent.
    bool setBool(const QString& key, bool value);
    bool setInteger(const QString& key, std::int64_t value);
    bool setDouble(const QString& key, double value);
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool setData(const QString& key, const QByteArray& value);
    bool setIntegerMap(const QString& key, const QHash<QString, std::int64_t>& value);
    bool remove(const QString& key);

    const QString& filePath() const { return m_path; }

private:
    bool store(const QString& key, nlohmann::json value);
    bool save();
    const nlohmann::json* find(const QString& key) const;

    QString m_path;
    nlohmann::json m_values = nlohmann::json::object();
    // The file existed but could not be read: it is moved aside before the first write.
    bool m_unreadable = false;
};

} // namespace velmo
