#pragma once
// A test back end with the client pointed at it, signed out.
#include <gtest/gtest.h>

#include <optional>

#include "services/api.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"

class ApiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Api::setBaseUrl(server.url(QStringLiteral("/plenkapi")));
        Api::setToken({});
    }
    void TearDown() override {
        Api::setBaseUrl({});
        Api::setToken({});
    }

    // Runs the task and returns what it raised; fails the test when it
    // returned, or raised anything but an ApiException.
    template <typename T>
    std::optional<ApiException> failure(QCoro::Task<T> task) {
        try {
            tovra::test::waitTask(std::move(task));
        } catch (const ApiException& e) {
            return e;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected exception: " << e.what();
            return std::nullopt;
        }
        ADD_FAILURE() << "the call returned";
        return std::nullopt;
    }

    tovra::test::TestServer server;
};
