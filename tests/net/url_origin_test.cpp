// The origin a caller or a navigation is judged by: what is the same origin
// as the back office's page must be exactly what a browser says is.
#include "net/url_origin.h"

#include <gtest/gtest.h>

namespace {

constexpr char kPage[] = "http://127.0.0.1:8099/client/app/lumo/";

TEST(UrlOrigin, SchemeHostAndPortOnly) {
  EXPECT_EQ(OriginOf(kPage), "http://127.0.0.1:8099");
  EXPECT_EQ(OriginOf("http://127.0.0.1:8099"), "http://127.0.0.1:8099");
  EXPECT_EQ(OriginOf("https://shop.example/a?b#c"), "https://shop.example");
  EXPECT_EQ(OriginOf("http://shop.example?x=1"), "http://shop.example");
  EXPECT_EQ(OriginOf("http://shop.example#top"), "http://shop.example");
  EXPECT_EQ(OriginOf("  http://shop.example/\r\n"), "http://shop.example");
}

TEST(UrlOrigin, DefaultPortsAreLeftOut) {
  EXPECT_EQ(OriginOf("http://shop.example:80/"), "http://shop.example");
  EXPECT_EQ(OriginOf("https://shop.example:443/"), "https://shop.example");
  EXPECT_EQ(OriginOf("https://shop.example:80/"), "https://shop.example:80");
  EXPECT_EQ(OriginOf("http://shop.example:/"), "http://shop.example");
  EXPECT_EQ(OriginOf("http://shop.example:08099/"), "http://shop.example:8099");
  EXPECT_TRUE(SameOrigin("http://h/", "http://h:80"));
  EXPECT_FALSE(SameOrigin("http://h:8080/", "http://h/"));
}

TEST(UrlOrigin, PortsThatAreNotNumbersAreNoOrigin) {
  // The host must not swallow what follows the port: this is another host.
  EXPECT_EQ(OriginOf("http://127.0.0.1:8099.evil.example/"), "null");
  EXPECT_FALSE(SameOrigin("http://127.0.0.1:8099.evil.example", "http://127.0.0.1:8099"));
  EXPECT_EQ(OriginOf("http://h:65536/"), "null");
  EXPECT_EQ(OriginOf("http://h:-1/"), "null");
  EXPECT_EQ(OriginOf("http://h:80x/"), "null");
  EXPECT_EQ(OriginOf("http://h:65535/"), "http://h:65535");
}

TEST(UrlOrigin, HostAndSchemeCaseDoNotMatter) {
  EXPECT_EQ(OriginOf("HTTP://Shop.Example:8099/"), "http://shop.example:8099");
  EXPECT_TRUE(SameOrigin("http://SHOP.example", "http://shop.EXAMPLE/x"));
}

TEST(UrlOrigin, UserinfoIsNotPartOfTheOrigin) {
  EXPECT_EQ(OriginOf("http://user:pw@127.0.0.1:8099/"), "http://127.0.0.1:8099");
  // What looks like the trusted host before an @ is only a user name.
  EXPECT_EQ(OriginOf("http://127.0.0.1:8099@evil.example/"), "http://evil.example");
  EXPECT_FALSE(SameOrigin("http://127.0.0.1:8099@evil.example/", kPage));
}

TEST(UrlOrigin, TrailingDotNamesAnotherHostAsInBrowsers) {
  EXPECT_EQ(OriginOf("http://shop.example./"), "http://shop.example.");
  EXPECT_FALSE(SameOrigin("http://shop.example./", "http://shop.example/"));
  // An address is an address, with or without the dot.
  EXPECT_EQ(OriginOf("http://127.0.0.1.:8099/"), "http://127.0.0.1:8099");
}

TEST(UrlOrigin, Ipv4AddressesInEveryFormBrowsersRead) {
  EXPECT_EQ(OriginOf("http://127.1:8099/"), "http://127.0.0.1:8099");
  EXPECT_EQ(OriginOf("http://0x7f.0.0.1/"), "http://127.0.0.1");
  EXPECT_EQ(OriginOf("http://2130706433/"), "http://127.0.0.1");
  EXPECT_EQ(OriginOf("http://0177.0.0.01/"), "http://127.0.0.1");
  EXPECT_EQ(OriginOf("http://256.0.0.1/"), "null");
  EXPECT_EQ(OriginOf("http://1.2.3.4.5/"), "null");
  EXPECT_EQ(OriginOf("http://1.2.3.09/"), "null");  // 09 is no octal number
  EXPECT_EQ(OriginOf("http://1.2.3.x/"), "http://1.2.3.x");
}

TEST(UrlOrigin, Ipv6LiteralsInTheirShortestForm) {
  EXPECT_EQ(OriginOf("http://[::1]:8099/"), "http://[::1]:8099");
  EXPECT_EQ(OriginOf("http://[0:0:0:0:0:0:0:1]:8099/"), "http://[::1]:8099");
  EXPECT_EQ(OriginOf("http://[2001:DB8:0:0:1:0:0:1]/"), "http://[2001:db8::1:0:0:1]");
  EXPECT_EQ(OriginOf("http://[::ffff:127.0.0.1]/"), "http://[::ffff:7f00:1]");
  EXPECT_EQ(OriginOf("http://[::]/"), "http://[::]");
  EXPECT_EQ(OriginOf("http://[1::2::3]/"), "null");
  EXPECT_EQ(OriginOf("http://[12345::1]/"), "null");
  EXPECT_EQ(OriginOf("http://[::1/"), "null");
  EXPECT_EQ(OriginOf("http://[::1]x/"), "null");
  EXPECT_TRUE(SameOrigin("http://[::1]:8099", "http://[0::1]:8099/x"));
}

TEST(UrlOrigin, OpaqueOriginsAreNeverTheSame) {
  EXPECT_EQ(OriginOf("null"), "null");
  EXPECT_EQ(OriginOf("data:text/html,<p>x"), "null");
  EXPECT_EQ(OriginOf("file:///C:/lumo/offline.html"), "null");
  EXPECT_EQ(OriginOf("about:blank"), "null");
  EXPECT_EQ(OriginOf("javascript:alert(1)"), "null");
  EXPECT_EQ(OriginOf(""), "null");
  EXPECT_EQ(OriginOf("http://"), "null");
  EXPECT_EQ(OriginOf("http:shop.example"), "null");
  EXPECT_EQ(OriginOf("http://sh op/"), "null");
  EXPECT_EQ(OriginOf("http://shop%2eexample/"), "null");
  EXPECT_FALSE(SameOrigin("null", "null"));
  EXPECT_FALSE(SameOrigin("data:,a", "data:,a"));
}

TEST(UrlOrigin, ListsOfTrustedOrigins) {
  std::vector<std::string> list =
      OriginList("http://127.0.0.1:8100  HTTPS://Pay.Example/x,null data:,x http://a:bad");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], "http://127.0.0.1:8100");
  EXPECT_EQ(list[1], "https://pay.example");
  EXPECT_TRUE(OriginList("").empty());
  EXPECT_TRUE(OriginList("   ").empty());
}

}  // namespace
