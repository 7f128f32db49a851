/*
 * Checks the system description, unique file creation, the registry query and the process id on a
 * POSIX system, partly against uname and getpid. The failing calls are also checked for what they
 * leave in their output arguments.
 */
#include "platform/os/os_system.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

TEST(OsSystem, DescriptionIsNameAndRelease)
{
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    char text[512];
    ASSERT_EQ(os_system_description(text, sizeof text), 0);
    EXPECT_EQ(std::string(text), std::string(names.sysname) + " " + names.release);
    EXPECT_EQ(os_system_description(text, 0), -1);
}

TEST(OsSystem, UniqueFilesGetDistinctNamesWithThePrefix)
{
    char* first_path = nullptr;
    char* second_path = nullptr;
    FILE* first = os_create_unique_file("/tmp/", "qntmp", &first_path);
    FILE* second = os_create_unique_file("/tmp/", "qntmp", &second_path);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STRNE(first_path, second_path);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(first_path).rfind("/tmp/qntmp", 0), 0u);
    std::fclose(first);
    std::fclose(second);
    unlink(first_path);
    unlink(second_path);
    std::free(first_path);
    std::free(second_path);

    // A non-null start value shows that the failing call itself clears the path.
    char* path = reinterpret_cast<char*>(1);
    EXPECT_EQ(os_create_unique_file("/no/such/folder/", "qntmp", &path), nullptr);
    EXPECT_EQ(path, nullptr);
}

TEST(OsSystem, RegistryFindsNothing)
{
    char value[64] = "stale";
    EXPECT_EQ(os_registry_query("SOFTWARE\\Vendor", "ZIR_INSTALL", value, sizeof value), -1);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(os_process_id(), static_cast<int>(getpid()));
}
