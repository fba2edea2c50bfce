#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

// Collects what is written to the given descriptors (1, 2 or both) while it
// lives, all into one file, until text() reads it back.
class DescriptorCapture {
public:
    explicit DescriptorCapture(std::initializer_list<int> descriptors) : descriptors_(descriptors)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        file_ = std::tmpfile();
        for (const int descriptor : descriptors_) {
            saved_.push_back(::dup(descriptor));
            ::dup2(::fileno(file_), descriptor);
        }
    }
    ~DescriptorCapture()
    {
        restore();
        std::fclose(file_);
    }
    DescriptorCapture(const DescriptorCapture&) = delete;
    DescriptorCapture& operator=(const DescriptorCapture&) = delete;

    // Ends the capture and returns all that was written.
    std::string text()
    {
        restore();
        std::string out;
        std::rewind(file_);
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, file_))
            out.append(buffer, got);
        return out;
    }

private:
    void restore()
    {
        if (saved_.empty())
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        for (std::size_t i = 0; i < descriptors_.size(); ++i) {
            ::dup2(saved_[i], descriptors_[i]);
            ::close(saved_[i]);
        }
        saved_.clear();
    }

    std::vector<int> descriptors_;
    std::vector<int> saved_;
    std::FILE* file_ = nullptr;
};

// Everything written to the given descriptors while `work` runs.
inline std::string descriptor_output_of(std::initializer_list<int> descriptors,
                                        const std::function<void()>& work)
{
    DescriptorCapture capture(descriptors);
    work();
    return capture.text();
}

// Everything written to standard output and standard error while `work` runs.
inline std::string console_output_of(const std::function<void()>& work)
{
    return descriptor_output_of({1, 2}, work);
}

// Only what `work` writes to standard output.
inline std::string stdout_output_of(const std::function<void()>& work) { return descriptor_output_of({1}, work); }
