// A case of an exploration: a class index per input. An exploration holds
// one for every case it runs, and most have a few inputs, so the classes of
// up to kInline inputs are kept in the case itself rather than on the heap;
// otherwise it reads and compares as a vector of bytes does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace kvhost {

class Case {
 public:
  using value_type = std::uint8_t;
  using iterator = std::uint8_t*;
  using const_iterator = const std::uint8_t*;

  Case() = default;
  explicit Case(std::size_t size) { Resize(size); }
  Case(std::size_t size, std::uint8_t value) {
    Resize(size);
    std::fill(begin(), end(), value);
  }
  Case(std::initializer_list<std::uint8_t> classes) {
    Resize(classes.size());
    std::copy(classes.begin(), classes.end(), begin());
  }
  Case(const Case& other) { *this = other; }
  Case(Case&& other) noexcept { *this = std::move(other); }
  Case& operator=(const Case& other) {
    if (this != &other) {
      Resize(other.size());
      std::copy(other.begin(), other.end(), begin());
    }
    return *this;
  }
  Case& operator=(Case&& other) noexcept {
    if (this == &other) return *this;
    heap_ = std::move(other.heap_);
    capacity_ = other.capacity_;
    size_ = other.size_;
    if (!heap_) std::memcpy(inline_, other.inline_, size_);
    other.capacity_ = kInline;
    other.size_ = 0;
    return *this;
  }
  ~Case() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t* data() { return heap_ ? heap_.get() : inline_; }
  const std::uint8_t* data() const { return heap_ ? heap_.get() : inline_; }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  std::uint8_t& operator[](std::size_t i) { return data()[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return data()[i]; }
  void push_back(std::uint8_t which) {
    Resize(size_ + 1);
    data()[size_ - 1] = which;
  }

  friend bool operator==(const Case& a, const Case& b) {
    return a.size_ == b.size_ && std::memcmp(a.data(), b.data(), a.size_) == 0;
  }
  friend bool operator!=(const Case& a, const Case& b) { return !(a == b); }
  friend bool operator<(const Case& a, const Case& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr std::size_t kInline = 24;

  // Holds `size` classes, the first ones kept; new ones are 0.
  void Resize(std::size_t size) {
    if (size > capacity_) {
      const std::size_t capacity = std::max(size, 2 * capacity_);
      std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]());
      std::memcpy(grown.get(), data(), size_);
      heap_ = std::move(grown);
      capacity_ = capacity;
    }
    if (size > size_) std::memset(data() + size_, 0, size - size_);
    size_ = size;
  }

  std::uint8_t inline_[kInline] = {};
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
  std::unique_ptr<std::uint8_t[]> heap_;
};

}  // namespace kvhost
