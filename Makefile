# Entry points. Every target first installs what it needs (scripts/install-packages.sh and
# scripts/build-deps.sh are quick when everything is present).
#
# Two builds of the same code, each with its tests: build/i686 makes the shipped 32-bit program
# (out/TovikSetup.exe) and build/x86_64 the 64-bit one. `make test` runs every test under both.
BUILD       ?= build
ARCHS        = i686 x86_64
RELEASE_DIR  = $(BUILD)/i686
TEST_DIRS    = $(foreach a,$(ARCHS),$(BUILD)/$(a))
JOBS        ?= $(shell nproc)

.PHONY: all deps configure release build-all test bench demo reproducible clean

all: release

deps:
	@bash scripts/install-packages.sh
	@bash scripts/build-deps.sh

configure: deps
	@for a in $(ARCHS); do bash scripts/configure.sh "$(BUILD)/$$a" "$$a" || exit 1; done

# The shipped 32-bit executable, signed when a code-signing certificate is given (scripts/sign-release.sh):
#   make release SIGN_PKCS12=<.p12/.pfx> SIGN_PASSWORD=<password>   or   SIGN_CERT=<PEM chain> SIGN_KEY=<PEM key>
#   and optionally SIGN_TIMESTAMP_URL=<RFC 3161 time-stamp server>
export SIGN_PKCS12 SIGN_PASSWORD SIGN_CERT SIGN_KEY SIGN_TIMESTAMP_URL
release: configure
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target TovikSetup
	@mkdir -p out
	cp $(RELEASE_DIR)/bin/TovikSetup.exe out/TovikSetup.exe
	@site=$$(sed -n 's/^TOVIK_WEB_HOST:[A-Z]*=//p' $(RELEASE_DIR)/CMakeCache.txt); \
	 bash scripts/sign-release.sh out/TovikSetup.exe $${site:+"$$site/"}
	@echo "out/TovikSetup.exe: $$(stat -c %s out/TovikSetup.exe) bytes"

# Both builds with their tests, then every test under Wine for each (windows under Xvfb).
build-all: release
	@for d in $(TEST_DIRS); do cmake --build $$d -j $(JOBS) || exit 1; done

test: build-all
	bash scripts/run-tests.sh $(TEST_DIRS)

# Benchmarks measure what users run, the i686 build; BENCH_ARCHS="i686 x86_64" adds the other.
BENCH_ARCHS ?= i686
bench: build-all
	bash scripts/run-bench.sh $(foreach a,$(BENCH_ARCHS),$(BUILD)/$(a))

demo: build-all
	bash scripts/demo.sh

# Two release builds from copies of these sources in two fresh folders, compared byte for byte.
reproducible: deps
	bash scripts/reproducible.sh

clean:
	rm -rf $(BUILD) out
