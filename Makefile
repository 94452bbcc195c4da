# The README's commands. Each one installs what is missing first, so it works on a fresh machine.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: deps run test bench soak fuzz clean

deps:
	@bash scripts/install-deps

$(BUILD)/run/build.ninja: | deps
	cmake -S . -B $(BUILD)/run $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZF_BUILD_TESTS=OFF -DZF_BUILD_BENCH=OFF

$(BUILD)/test/build.ninja: | deps
	cmake -S . -B $(BUILD)/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZF_SANITIZE=ON -DZF_BUILD_BENCH=OFF

$(BUILD)/bench/build.ninja: | deps
	cmake -S . -B $(BUILD)/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DZF_BUILD_TESTS=OFF

# Until the game window exists: a short headless match of four clients in two teams, told as it
# happens; the full summary (JSON) goes to $(BUILD)/run/match-summary.json.
run: deps $(BUILD)/run/build.ninja
	cmake --build $(BUILD)/run -j $(JOBS)
	$(BUILD)/run/apps/zonefall-sim/zonefall-sim --clients 4 --seed 1 --phase-scale 0.2 --latency 60 --jitter 30 \
		--script apps/zonefall-sim/scripts/four-clients.json --narrate --quiet > $(BUILD)/run/match-summary.json
	@echo "The match summary is in $(BUILD)/run/match-summary.json"

test: deps $(BUILD)/test/build.ninja
	cmake --build $(BUILD)/test -j $(JOBS)
	cd $(BUILD)/test && ctest --output-on-failure -j $(JOBS)

bench: deps $(BUILD)/bench/build.ninja
	cmake --build $(BUILD)/bench -j $(JOBS)
	@for b in $(BUILD)/bench/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

# zonefall-server and SOAK_CLIENTS client processes through a lossy UDP relay on loopback for
# SOAK_SECONDS; prints calls due, lost, duplicated and reordered, call delays, stream updates,
# disconnects and the server's memory. SOAK_ARGS adds more (--kill-client 3 --kill-at 60, --seed).
SOAK_CLIENTS   ?= 4
SOAK_SECONDS   ?= 180
SOAK_LOSS      ?= 0.25
SOAK_DUPLICATE ?= 0.25
SOAK_DELAY_MIN ?= 0.05
SOAK_DELAY_MAX ?= 0.15
SOAK_ARGS      ?=

$(BUILD)/soak/build.ninja: | deps
	cmake -S . -B $(BUILD)/soak $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZF_BUILD_BENCH=OFF

soak: deps $(BUILD)/soak/build.ninja
	cmake --build $(BUILD)/soak -j $(JOBS) --target zonefall-soak
	$(BUILD)/soak/tests/zonefall-soak --server $(BUILD)/soak/apps/zonefall-server/zonefall-server \
		--client $(BUILD)/soak/tests/zonefall-soak-client --clients $(SOAK_CLIENTS) --seconds $(SOAK_SECONDS) \
		--loss $(SOAK_LOSS) --duplicate $(SOAK_DUPLICATE) --delay-min $(SOAK_DELAY_MIN) --delay-max $(SOAK_DELAY_MAX) $(SOAK_ARGS)

# Each fuzz target for FUZZ_SECONDS (CPU time is about the same: one process per target). The
# corpus grows in $(BUILD)/fuzz/corpus; an input that breaks a target lands in
# $(BUILD)/fuzz/crashes/<target>/ and, once fixed, goes into tests/fuzz/corpus/<target>/,
# which `make test` replays.
FUZZ_SECONDS ?= 600
FUZZ_TARGETS := room_server wire_codec data_file sim_script backend_dispatcher

$(BUILD)/fuzz/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZF_SANITIZE=ON -DZF_FUZZ=ON \
		-DZF_BUILD_BENCH=OFF

fuzz: deps $(BUILD)/fuzz/build.ninja
	cmake --build $(BUILD)/fuzz -j $(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
		mkdir -p $(BUILD)/fuzz/corpus/$$t $(BUILD)/fuzz/crashes/$$t; \
		echo "== $$t for $(FUZZ_SECONDS) s"; \
		$(BUILD)/fuzz/tests/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=70000 -print_final_stats=1 \
			-artifact_prefix=$(BUILD)/fuzz/crashes/$$t/ $(BUILD)/fuzz/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD)
