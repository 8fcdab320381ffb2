// ProPresenter's traffic as the community's public protocol documents record it, replayed through
// the decoders: what each message means for the page, in order. Values are ours; keys, types and
// the order of messages follow the records.
// Stage App: the ProPresenter 6 and 7 pages of github.com/jeffmikels/ProPresenter-API (Pro6.md,
// Pro7.md, "Stage Display API"). Official API: the 7.9 OpenAPI document (GET /v1/status/slide and
// the stream framing described for /v1/status/updates), as read by the open clients
// jeffmikels/propresenter_api_dart (chunked_request.dart) and
// JeffreyDavidsz/node-renewedvision-propresenter-api (propresenter.ts).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/propresenter/slide_status.h"
#include "src/propresenter/stage_messages.h"

namespace propresenter {
namespace {

// What the page learns from one message: a slide, a status, or nothing.
std::string meaning(std::string_view message) {
  const auto event = decode_stage_message(message);
  if (!event)
    return "nothing";
  if (const auto* slide = std::get_if<SlideEvent>(&*event))
    return "slide " + slide->current + " | " + slide->next;
  const auto& status = std::get<StatusEvent>(*event);
  return "status " + status.status + (status.message ? " " + *status.message : "");
}

// A layout list after login: one layout with the frames a stage screen shows.
const std::string all_layouts =
    R"({"acn":"asl","ary":[{"brd":true,"uid":"5D1A6C3E-0B7F-4E0D-9C1A-2F6B7E8D9A01","zro":0,)"
    R"("oCl":"1.000000 0.000000 0.000000","fme":[)"
    R"({"ufr":"{{0.025, 0.374}, {0.4, 0.501}}","mde":1,"tCl":"1.000000 1.000000 1.000000",)"
    R"("tAl":2,"tSz":60,"nme":"Current Slide","typ":1},)"
    R"({"ufr":"{{0.45, 0.474}, {0.3, 0.4}}","mde":1,"tCl":"1.000000 1.000000 1.000000","tAl":2,)"
    R"("tSz":60,"nme":"Next Slide","typ":2},)"
    R"({"ufr":"{{0.05, 0.899}, {0.2, 0.102}}","mde":1,"tCl":"1.000000 1.000000 1.000000","tAl":2,)"
    R"("tSz":200,"nme":"Clock","typ":6},)"
    R"({"ufr":"{{0.69, 0.895}, {0.2, 0.102}}","uid":"9E3B2A10-4C5D-4E6F-8A7B-1C2D3E4F5A6B",)"
    R"("mde":1,"tCl":"1.000000 1.000000 1.000000","tAl":2,"tSz":200,"nme":"Countdown 1","typ":7}],)"
    R"("ovr":true,"acn":"sl","nme":"Default"}]})";

const std::string frame_values =
    R"({"acn":"fv","ary":[)"
    R"({"acn":"cs","uid":"1B2C3D4E-5F60-4718-8293-A4B5C6D7E8F9","txt":"Come, thou fount\nof every blessing"},)"
    R"({"acn":"ns","uid":"2C3D4E5F-6071-4829-93A4-B5C6D7E8F901","txt":"Tune my heart\nto sing thy grace"},)"
    R"({"acn":"csn","txt":"Piano only"},)"
    R"({"acn":"nsn","txt":""}]})";

struct Replay {
  std::string name;
  std::vector<std::string> messages;
  std::vector<std::string> meanings;
};

class StageAppReplay : public ::testing::TestWithParam<Replay> {};

TEST_P(StageAppReplay, EachMessageMeansWhatItShould) {
  const auto& replay = GetParam();
  std::vector<std::string> meanings;
  for (const auto& message : replay.messages)
    meanings.push_back(meaning(message));
  EXPECT_EQ(meanings, replay.meanings);
}

const std::string slide =
    "slide Come, thou fount\nof every blessing | Tune my heart\nto sing thy grace";

INSTANTIATE_TEST_SUITE_P(
    Records, StageAppReplay,
    ::testing::Values(
        Replay{"ProPresenter6",
               {R"({"acn":"ath","ath":true,"err":""})", all_layouts,
                R"({"acn":"psl","uid":"5D1A6C3E-0B7F-4E0D-9C1A-2F6B7E8D9A01"})",
                R"({"acn":"sys","txt":" 9:41 AM"})",
                R"({"acn":"tmr","uid":"9E3B2A10-4C5D-4E6F-8A7B-1C2D3E4F5A6B","txt":"00:04:59"})",
                frame_values,
                R"({"acn":"tmr","uid":"9E3B2A10-4C5D-4E6F-8A7B-1C2D3E4F5A6B","txt":"--:--:--"})",
                R"({"acn":"sys","txt":" 9:42 AM"})"},
               {"status authed", "nothing", "nothing", "nothing", "nothing", slide, "nothing",
                "nothing"}},
        // ProPresenter 7 sends the same kinds; a layout chosen on stage comes as a single "sl".
        Replay{"ProPresenter7",
               {R"({"acn":"ath","ath":true,"err":""})", all_layouts,
                R"({"acn":"psl","uid":"5D1A6C3E-0B7F-4E0D-9C1A-2F6B7E8D9A01"})", frame_values,
                R"({"brd":false,"uid":"5D1A6C3E-0B7F-4E0D-9C1A-2F6B7E8D9A01","zro":0,"fme":[],)"
                R"("ovr":false,"acn":"sl","nme":"Songs"})",
                R"({"acn":"sys","txt":"21:42"})"},
               {"status authed", "nothing", "nothing", slide, "nothing", "nothing"}},
        Replay{"RefusedPassword",
               {R"({"acn":"ath","ath":false,"err":"Invalid Password"})"},
               {"status error Invalid Password"}}),
    [](const auto& info) { return info.param.name; });

// The official API's stream: each update one JSON text followed by CR LF CR LF, in whatever HTTP
// chunks the server cuts it.
TEST(OfficialApiReplay, UpdatesAreTheSameHoweverTheStreamIsCut) {
  const std::string first =
      R"({"current":{"text":"Be thou my vision\nO Lord of my heart","notes":"Gently",)"
      R"("uuid":"3D4E5F60-7182-4A93-A4B5-C6D7E8F90112"},"next":{"text":"Naught be all else to )"
      R"(me","notes":"","uuid":"4E5F6071-8293-4BA4-B5C6-D7E8F9011223"}})";
  // A slide without text (a video, say) has null for its side.
  const std::string second = R"({"current":null,"next":{"text":"","notes":"","uuid":"5F607182"}})";
  const std::string stream = first + "\r\n\r\n" + second + "\r\n\r\n";
  for (std::size_t piece :
       {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{7}, stream.size()}) {
    SCOPED_TRACE(piece);
    SlideStatusUpdates updates(1048576);
    for (std::size_t at = 0; at < stream.size(); at += piece)
      ASSERT_TRUE(updates.add(std::string_view(stream).substr(at, piece)));
    std::vector<SlideEvent> slides;
    while (auto update = updates.take())
      slides.push_back(*decode_slide_status(*update));
    EXPECT_EQ(slides, (std::vector<SlideEvent>{
                          {"Be thou my vision\nO Lord of my heart", "Naught be all else to me"},
                          {"", ""}}));
  }
}

}  // namespace
}  // namespace propresenter
