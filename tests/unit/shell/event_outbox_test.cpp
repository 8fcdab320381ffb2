// The events waiting for a page: bounded by keeping only each state's latest event, never
// dropping the others, and taken by the main thread in batches, every few of which the page
// must confirm before more go; an event that finds none waiting may go straight to the page.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/app/event_outbox.h"

namespace {

using shell::EventOutbox;
using shell::OutgoingEvent;

OutgoingEvent slide(const std::string& link, int number) {
  return {"propresenter:slide", std::to_string(number), link};
}
OutgoingEvent status(const std::string& text) {
  return {"propresenter:status", text, {}};
}

std::vector<std::string> payloads(const std::vector<OutgoingEvent>& events) {
  std::vector<std::string> found;
  for (const auto& event : events)
    found.push_back(event.payload_json);
  return found;
}

TEST(EventOutbox, BeyondItsBoundEachStateKeepsItsLatestEventAndNoStatusIsDropped) {
  const struct {
    std::string name;
    std::vector<OutgoingEvent> put;
    std::vector<std::string> taken;
  } cases[] = {
      {"within the bound nothing goes",
       {slide("a", 1), slide("a", 2), status("s1"), slide("a", 3)},
       {"1", "2", "s1", "3"}},
      {"one link's slides",
       {slide("a", 1), slide("a", 2), slide("a", 3), slide("a", 4), slide("a", 5)},
       {"5"}},
      {"two links' slides and statuses, each kept in its place",
       {slide("a", 1), status("s1"), slide("b", 2), slide("a", 3), status("s2"), slide("b", 4),
        slide("a", 5)},
       {"s1", "s2", "4", "5"}},
      {"statuses beyond the bound",
       {status("s1"), status("s2"), status("s3"), status("s4"), status("s5"), status("s6")},
       {"s1", "s2", "s3", "s4", "s5", "s6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventOutbox outbox(4);
    for (const auto& event : c.put)
      outbox.put(event);
    const auto batch = outbox.take();
    ASSERT_TRUE(batch);
    EXPECT_EQ(payloads(batch->events), c.taken);
  }
}

// Put says "take" once between idle and taken; a batch that wants a reply holds back the next
// one until the page has had it; a new document drops what waits and stops waiting for the old
// one's batch.
TEST(EventOutbox, HoldsBackWhatFollowsABatchThatWantsAReply) {
  EventOutbox outbox(4, 1);
  EXPECT_TRUE(outbox.put(status("s1")));
  EXPECT_FALSE(outbox.put(status("s2")));
  const auto first = outbox.take();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->reply_wanted);
  EXPECT_EQ(payloads(first->events), (std::vector<std::string>{"s1", "s2"}));

  EXPECT_FALSE(outbox.put(status("s3")));  // waits for the page
  EXPECT_TRUE(outbox.sent(first->generation));
  const auto second = outbox.take();
  ASSERT_TRUE(second);
  EXPECT_EQ(payloads(second->events), (std::vector<std::string>{"s3"}));
  EXPECT_FALSE(outbox.sent(second->generation));  // nothing more: idle

  EXPECT_TRUE(outbox.put(status("s4")));
  const auto old = outbox.take();
  ASSERT_TRUE(old);
  EXPECT_FALSE(outbox.put(status("for the old document")));
  outbox.restart();
  EXPECT_TRUE(outbox.put(status("s5")));
  const auto fresh = outbox.take();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(payloads(fresh->events), (std::vector<std::string>{"s5"}));
  EXPECT_FALSE(outbox.sent(old->generation));  // the old document's batch
  EXPECT_FALSE(outbox.put(status("s6")));      // the fresh batch is still on its way
}

// Only every third batch asks the page for a reply, or one that brings the bound's worth of
// events; the ones before it go without holding back what follows, and a new document counts
// afresh.
TEST(EventOutbox, AsksForAReplyEveryFewBatches) {
  EventOutbox outbox(4, 3);
  const auto take_one = [&](const std::string& text) {
    outbox.put(status(text));
    auto batch = outbox.take();
    EXPECT_TRUE(batch);
    return batch.value_or(EventOutbox::Batch{});
  };
  EXPECT_FALSE(take_one("s1").reply_wanted);
  EXPECT_FALSE(take_one("s2").reply_wanted);
  const auto third = take_one("s3");
  ASSERT_TRUE(third.reply_wanted);
  EXPECT_FALSE(outbox.put(status("s4")));  // waits for the third's reply
  ASSERT_TRUE(outbox.sent(third.generation));
  const auto fourth = outbox.take();
  ASSERT_TRUE(fourth);
  EXPECT_EQ(payloads(fourth->events), (std::vector<std::string>{"s4"}));
  EXPECT_FALSE(fourth->reply_wanted);
  EXPECT_FALSE(outbox.take());  // nothing waits: idle

  EXPECT_TRUE(outbox.put(status("s5")));
  outbox.restart();
  EXPECT_FALSE(take_one("s6").reply_wanted);
  EXPECT_FALSE(take_one("s7").reply_wanted);
  EXPECT_TRUE(take_one("s8").reply_wanted);

  EventOutbox burst(4, 3);
  for (const char* text : {"b1", "b2", "b3", "b4"})
    burst.put(status(text));
  EXPECT_TRUE(burst.take()->reply_wanted);  // the bound's worth of events in one batch
}

// Emitters on several threads and one main thread that takes when told, as the shell runs it,
// with or without a page that takes some events straight from their emitters: every event
// reaches the page once, in its emitter's order.
TEST(EventOutbox, HandsEveryEventOfManyEmittersToThePageOnceInTheirOrder) {
  constexpr int emitters = 4;
  constexpr int events_each = 20000;
  for (const bool straight : {false, true}) {
    SCOPED_TRACE(straight ? "some handed over straight" : "all taken");
    EventOutbox outbox(1 << 20);
    std::mutex mutex;
    std::condition_variable told;
    int takes_due = 0;
    std::vector<std::string> page;  // under `mutex`
    std::atomic<int> offers = 0;
    // A way to the page that is full every third time it is tried.
    const EventOutbox::HandOver hand_over = [&](const OutgoingEvent& event) {
      if (++offers % 3 == 0)
        return false;
      std::lock_guard lock(mutex);
      page.push_back(event.payload_json);
      return true;
    };

    std::vector<std::thread> threads;
    for (int emitter = 0; emitter < emitters; ++emitter) {
      threads.emplace_back([&, emitter] {
        for (int n = 0; n < events_each; ++n) {
          OutgoingEvent event{"e", std::to_string(emitter) + " " + std::to_string(n), {}};
          if (outbox.put(std::move(event), straight ? hand_over : EventOutbox::HandOver{})) {
            std::lock_guard lock(mutex);
            ++takes_due;
            told.notify_one();
          }
        }
      });
    }
    const auto reached = [&] {
      std::lock_guard lock(mutex);
      return page.size();
    };
    while (reached() < std::size_t{emitters} * events_each) {
      {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(told.wait_for(lock, std::chrono::seconds(30), [&] { return takes_due > 0; }))
            << "no take asked for, " << page.size() << " events reached the page";
        --takes_due;
      }
      while (const auto batch = outbox.take()) {
        {
          std::lock_guard lock(mutex);
          for (const auto& event : batch->events)
            page.push_back(event.payload_json);
        }
        if (batch->reply_wanted && !outbox.sent(batch->generation))
          break;
      }
    }
    for (auto& thread : threads)
      thread.join();
    EXPECT_EQ(takes_due, 0);
    std::vector<int> next(emitters, 0);
    for (const auto& payload : page) {
      const auto space = payload.find(' ');
      const int emitter = std::stoi(payload.substr(0, space));
      EXPECT_EQ(std::stoi(payload.substr(space + 1)), next[emitter]++);
    }
    EXPECT_EQ(next, std::vector<int>(emitters, events_each));
  }
}

}  // namespace
