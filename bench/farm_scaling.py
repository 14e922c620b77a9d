#!/usr/bin/env python3
"""Models a capture split over N hosts from measured per-frame figures.

The show's cost profile is the benchmark's per-window mean frame times (`tesk --benchmark` output: its windows in
order, frames and mean_ms). One stretch measured at the target size gives the milliseconds per frame of its
windows, which the profile carries to every frame of the show. A segment costs its start-up, the frames it
redraws before its first frame (a second of the show; the first segment the half second any capture draws; drawn
but neither read back nor encoded, so cheaper by the measured --history-cost) and its own frames; the slowest
segment and the join set the farm's time.

    bench/farm_scaling.py BENCHMARK_TXT --ms-per-frame MS --measured-from S --measured-to S \
        --startup S --join S [--history-cost F] [--hosts 1,2,4,8,32]
"""
import argparse
import math
import re


def profile(path):
    """The cost of each frame of the show at 60 frames a second, in the benchmark's milliseconds."""
    costs = []
    for line in open(path):
        fields = line.split()
        if len(fields) > 3 and re.fullmatch(r"title|p\d+|end", fields[0]):
            costs += [float(fields[2])] * int(fields[1])
    return costs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("benchmark")
    parser.add_argument("--ms-per-frame", type=float, required=True, help="measured over the stretch below")
    parser.add_argument("--measured-from", type=float, required=True)
    parser.add_argument("--measured-to", type=float, required=True)
    parser.add_argument("--startup", type=float, required=True, help="seconds from start to the first drawing")
    parser.add_argument("--join", type=float, required=True, help="seconds the join takes")
    parser.add_argument("--history", type=float, default=1.0)
    parser.add_argument("--history-cost", type=float, default=1.0, help="a history frame's cost over a frame's")
    parser.add_argument("--hosts", default="1,2,4,8,9,16,32")
    args = parser.parse_args()
    costs = profile(args.benchmark)
    fps = 60
    stretch = costs[int(args.measured_from * fps):int(args.measured_to * fps)]
    scale = args.ms_per_frame / 1000.0 / (sum(stretch) / len(stretch))
    total = len(costs)

    def seconds(first, end, before):
        history = sum(costs[max(0, first - before):first]) * args.history_cost
        return args.startup + scale * (history + sum(costs[first:end]))

    single = seconds(0, total, fps // 2)
    print(f"show: {total} frames; mean {scale * sum(costs) / total * 1000:.0f} ms a frame on one host")
    # balanced_min: the farm's time if every segment cost the same (boundaries placed by cost, not frame count).
    print("hosts  segment_s  slowest_min  overhead  farm_min  speed-up  efficiency  balanced_min  balanced_eff")
    for hosts in [int(h) for h in args.hosts.split(",")]:
        bounds = [(k * total) // hosts for k in range(hosts + 1)]
        times = [seconds(bounds[k], bounds[k + 1], fps // 2 if k == 0 else int(args.history * fps))
                 for k in range(hosts)]
        farm = max(times) + (args.join if hosts > 1 else 0.0)
        work = sum(times) - single
        balanced = sum(times) / hosts + (args.join if hosts > 1 else 0.0)
        print(f"{hosts:5d}  {total / hosts / fps:9.1f}  {max(times) / 60:11.1f}  {work / single * 100:7.1f}%"
              f"  {farm / 60:8.1f}  {single / farm:8.2f}  {single / farm / hosts:10.2f}  {balanced / 60:12.1f}"
              f"  {single / balanced / hosts:12.2f}")


if __name__ == "__main__":
    main()
