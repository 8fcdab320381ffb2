#include "src/propresenter/propresenter_state.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

namespace propresenter {

// Closing the channel is the signal: a closed channel wakes its receiver now
// and every later wait at once, and it never blocks the sender. The receiving
// end lives as long as the link's task, so the channel goes when the task has
// ended and the sender has let go too.
struct StopChannel {
  explicit StopChannel(const boost::asio::any_io_executor& executor)
      : channel(executor), ended(gone.get_future().share()) {}
  ~StopChannel() { gone.set_value(); }

  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> channel;
  std::promise<void> gone;
  std::shared_future<void> ended;
};

StopSender::StopSender(std::shared_ptr<StopChannel> channel) : channel_(std::move(channel)) {}

StopSender& StopSender::operator=(StopSender&& other) noexcept {
  if (this != &other) {
    if (channel_)
      channel_->channel.close();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

StopSender::~StopSender() {
  if (channel_)
    channel_->channel.close();
}

void StopSender::send() && {
  if (channel_)
    channel_->channel.close();
  channel_.reset();
}

std::shared_future<void> StopSender::link_ended() const {
  return channel_->ended;
}

StopReceiver::StopReceiver(std::shared_ptr<StopChannel> channel) : channel_(std::move(channel)) {}

boost::asio::awaitable<void> StopReceiver::wait() const {
  auto channel = channel_;
  co_await channel->channel.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
}

bool StopReceiver::fired() const {
  return !channel_->channel.is_open();
}

StopSignal make_stop_signal(const boost::asio::any_io_executor& executor) {
  auto channel = std::make_shared<StopChannel>(executor);
  return {StopSender(channel), StopReceiver(channel)};
}

void stop_link_and_wait(PropresenterState& state, std::chrono::milliseconds bound) {
  std::optional<StopSender> stop;
  {
    std::lock_guard lock(state.mutex);
    stop = std::exchange(state.stop, std::nullopt);
  }
  if (!stop)
    return;
  const auto ended = stop->link_ended();
  std::move(*stop).send();
  ended.wait_for(bound);
}

}  // namespace propresenter
