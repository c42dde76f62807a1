# Tovra: `make run` and `make test` set up a fresh Debian machine on their own.
BUILD ?= build
GENERATOR := Ninja
CTEST_ARGS ?=
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench snap clean

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G $(GENERATOR)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The app against the local back end (scripts/run-app.sh).
run: build
	bash scripts/run-app.sh $(BUILD)

# Tests run headless, inside a private D-Bus session with an unlocked
# keyring so the keychain tests talk to a real Secret Service.
test: build
	bash scripts/run-tests.sh $(BUILD) $(CTEST_ARGS)

bench: build
	bash scripts/run-bench.sh $(BUILD)

snap: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/tools/snap --out snaps

clean:
	rm -rf $(BUILD)
