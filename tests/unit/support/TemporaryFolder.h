#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace pendra::test {

// A fresh folder under the system temp folder, removed with everything in it when the object
// goes. Shared by the unit and the desktop tests.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(std::string_view prefix = "pendra-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // Writes `data` to the file `name` in the folder and returns its path.
    std::filesystem::path write(const std::string& name, std::string_view data) const {
        std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
        return file;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace pendra::test
