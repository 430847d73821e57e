#include <gtest/gtest.h>

#include <string>

#include "Reachability.h"
#include "TestSupport.h"

using veqplatform::desktop::HasDefaultRoute;
using veqplatform::desktop::UrlHost;

namespace {

const char* const kIpv4Titles =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
const char* const kIpv4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
const char* const kIpv4Subnet = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
const char* const kIpv6Default =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "fd000000000000000000000000000001 00000400 00000003 00000000 00000003     eth0\n";
const char* const kIpv6LoopbackReject =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
const char* const kIpv6Link =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000002 00000000 00000001     eth0\n";

class RouteTables : public ::testing::Test {
protected:
    veqtest::TempDir folder;
    std::string ipv4 = folder / "route";
    std::string ipv6 = folder / "ipv6_route";

    bool HasRoute(const std::string& v4, const std::string& v6) {
        veqtest::WriteFile(ipv4, std::string(kIpv4Titles) + v4);
        veqtest::WriteFile(ipv6, v6);
        return HasDefaultRoute(ipv4, ipv6);
    }
};

TEST_F(RouteTables, DefaultRouteOnARealInterfaceCounts) {
    EXPECT_TRUE(HasRoute(std::string(kIpv4Subnet) + kIpv4Default, ""));
    EXPECT_TRUE(HasRoute("", std::string(kIpv6Link) + kIpv6Default));
}

TEST_F(RouteTables, NoUsableDefaultRouteMeansDown) {
    EXPECT_FALSE(HasRoute("", ""));
    EXPECT_FALSE(HasRoute(kIpv4Subnet, std::string(kIpv6Link) + kIpv6LoopbackReject));
    EXPECT_FALSE(HasRoute("lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", ""));
    EXPECT_FALSE(HasRoute("eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", "")) << "not up";
    EXPECT_FALSE(HasRoute("eth0\t00000000\t010200C0\t0203\t0\t0\t0\t00000000\t0\t0\t0\n", "")) << "reject";
    EXPECT_FALSE(HasDefaultRoute(folder / "none", folder / "none6")) << "unreadable tables";
}

TEST(UrlHost, IsTheHostOfAnAbsoluteUrl) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://www.example.com", "www.example.com"},
        {"https://user:secret@host.example:8443/path?q#f", "host.example"},
        {"http://[::1]:80/", "::1"},
        {"http://10.0.0.5", "10.0.0.5"},
        {"http://", ""},
        {"www.example.com", ""},
        {"1http://host", ""},
        {"http://bad host", ""},
        {"http://host:80x/", ""},
        {"http://[not-v6]/", ""},
        {"http://[::1", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlHost(c.first), c.second) << c.first;
}

}  // namespace
