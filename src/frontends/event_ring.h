// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// A fixed-size queue between exactly one producer thread and one consumer
// thread, without locks and without allocation after construction.
#include <atomic>
#include <cstddef>
#include <memory>

namespace vorsel {

template <typename T>
class EventRing {
 public:
  // capacity must be a power of two.
  explicit EventRing(size_t capacity) : items_(std::make_unique<T[]>(capacity)), mask_(capacity - 1) {}

  // Producer: false when the ring is full (the item is not queued).
  bool push(const T& item) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) > mask_) return false;
    items_[tail & mask_] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer: the oldest item, or null when the ring is empty. It stays
  // queued until pop.
  const T* front() const {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return &items_[head & mask_];
  }
  void pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  std::unique_ptr<T[]> items_;
  size_t mask_;
  alignas(64) std::atomic<size_t> head_{0};  // written by the consumer
  alignas(64) std::atomic<size_t> tail_{0};  // written by the producer
};

}  // namespace vorsel
