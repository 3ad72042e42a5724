// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
#pragma once

#include <string>
#include <vector>

namespace vintrel::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// The names in a directory, sorted.
std::vector<std::string> list_dir(const std::string& path);

// For a forked child: writes that would make a file longer than `bytes` fail
// with EFBIG (as on a full disk) instead of stopping the process.
void limit_file_size(unsigned long bytes);

std::vector<unsigned char> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<unsigned char>& bytes);
void write_file(const std::string& path, const std::string& text);
std::string read_text(const std::string& path);

}  // namespace vintrel::test
