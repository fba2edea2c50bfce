#pragma once

#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <string_view>

// A fresh folder per test with small helpers for writing fixtures into it.
class TempDir {
public:
    std::string path(std::string_view name) const
    {
        return dir_.path().toStdString() + "/" + std::string(name);
    }

    std::string write(std::string_view name, std::string_view bytes) const
    {
        const std::string full = path(name);
        std::ofstream out(full, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return full;
    }

    std::string root() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
};
