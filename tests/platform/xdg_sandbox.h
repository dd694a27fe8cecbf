#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>

namespace tavlin::testsupport {

// Points the XDG data and config homes at a fresh temporary folder for the life of the object, so that
// settings and data folders never touch the real home; restores the previous values afterwards.
class XdgSandbox {
public:
    XdgSandbox() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        }
        QDir(root_.path()).mkpath(QStringLiteral("data"));
        QDir(root_.path()).mkpath(QStringLiteral("config"));
        qputenv("XDG_DATA_HOME", dataHome().toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
        qputenv("XDG_CACHE_HOME", (root_.path() + QStringLiteral("/cache")).toUtf8());
        qputenv("XDG_STATE_HOME", (root_.path() + QStringLiteral("/state")).toUtf8());
    }
    ~XdgSandbox() {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    XdgSandbox(const XdgSandbox&) = delete;
    XdgSandbox& operator=(const XdgSandbox&) = delete;

    QString root() const { return root_.path(); }
    QString dataHome() const { return root_.path() + QStringLiteral("/data"); }
    QString configHome() const { return root_.path() + QStringLiteral("/config"); }

private:
    QTemporaryDir root_;
    std::map<std::string, std::optional<QByteArray>> saved_;
};

}  // namespace tavlin::testsupport
