#include "sdk/rpc/status.h"

#include <grpcpp/support/status.h>

#include <string>

#include "gtest/gtest.h"

namespace kelvane::sdk::rpc {
namespace {

TEST(Status, ErrorTextEscapesControlsButKeepsLines) {
  struct Case {
    grpc::StatusCode code;
    std::string message, want;
  };
  const Case cases[] = {
      {grpc::StatusCode::UNKNOWN, "bad config", "rpc error: code = Unknown desc = bad config"},
      {grpc::StatusCode::INVALID_ARGUMENT, "line one\n\tline two",
       "rpc error: code = InvalidArgument desc = line one\n\tline two"},
      {grpc::StatusCode::UNKNOWN, "caf\xc3\xa9", "rpc error: code = Unknown desc = caf\xc3\xa9"},
      {grpc::StatusCode::UNKNOWN, "\x1b]0;PWNED\a\x1b[2Jgone\r\xc2\x9b\x9b",
       R"(rpc error: code = Unknown desc = \x1b]0;PWNED\a\x1b[2Jgone\r\u009b\x9b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(StatusError(grpc::Status(c.code, c.message)).Message(), c.want);
  }
  EXPECT_FALSE(StatusError(grpc::Status::OK));
}

}  // namespace
}  // namespace kelvane::sdk::rpc
