// The sites' addresses: production values, and the base addresses the test runners take from the
// environment.
#include "sites/site_addresses.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/environment.h"

namespace trevanto::sites {
namespace {

class SiteEnvironment : public ::testing::Test {
 protected:
  ~SiteEnvironment() override {
    for (const char* name : {"TREVANTO_SITE_GEOCACHING", "TREVANTO_SITE_LABS", "TREVANTO_SITE_PROJECT_GC"})
      unsetenv(name);
  }
};

TEST_F(SiteEnvironment, ProductionSites) {
  SiteAddresses sites = testing::sites_from_environment();
  EXPECT_EQ(sites.geocaching_start, "https://www.geocaching.com/");
  EXPECT_EQ(sites.geocaching_domain, "geocaching.com");
  EXPECT_EQ(sites.labs_host, "labs.geocaching.com");
  EXPECT_EQ(sites.project_gc_start, "https://project-gc.com/");
  EXPECT_EQ(sites.project_gc_domain, "project-gc.com");
  EXPECT_EQ(sites.display_name, "Geocaching.com");
}

TEST_F(SiteEnvironment, FixtureHosts) {
  setenv("TREVANTO_SITE_GEOCACHING", " http://WWW.gc.test:8080 ", 1);
  setenv("TREVANTO_SITE_LABS", "http://labs.gc.test/", 1);
  setenv("TREVANTO_SITE_PROJECT_GC", "http://pgcsite.test/", 1);
  SiteAddresses sites = testing::sites_from_environment();
  EXPECT_EQ(sites.geocaching_start, "http://www.gc.test:8080/");
  EXPECT_EQ(sites.geocaching_domain, "gc.test");
  EXPECT_EQ(sites.labs_host, "labs.gc.test");
  EXPECT_EQ(sites.labs_start, "http://labs.gc.test/");
  EXPECT_EQ(sites.project_gc_start, "http://pgcsite.test/");
  EXPECT_EQ(sites.project_gc_domain, "pgcsite.test");
}

TEST_F(SiteEnvironment, UnusableValuesKeepTheRealSites) {
  for (const char* value :
       {"", "www.gc.test", "ftp://gc.test/", "http://gc.test/path", "http://user@gc.test/", "http://"}) {
    setenv("TREVANTO_SITE_GEOCACHING", value, 1);
    EXPECT_EQ(testing::sites_from_environment().geocaching_start, "https://www.geocaching.com/") << value;
  }
}

}  // namespace
}  // namespace trevanto::sites
