#!/usr/bin/env python3
"""Writes the punches of the demo month for the demo terminals, as zksim's CSV
(enrol,YYYY-MM-DD hh:mm:ss,verify,state; state 0 check-in, 1 check-out).

    demo-punches.py --month YYYY-MM --ids 1,2,3 [--holidays YYYY-MM-DD,...]

Every working day (a weekday that is no holiday) an employee punches four
times: in before 8:00, out at noon, in before 13:00, out after 17:00. The
month also holds what a clerk meets in a real one: days without any punch
(absences), late arrivals, early departures, a forgotten punch, and an
afternoon departure punched as a check-in (to be re-labelled). The first
enrol number of the list shows each of these on known days; the others get
them now and then. The same arguments always give the same punches.
"""
import argparse
import calendar
import random
import sys

IN, OUT = 0, 1
FINGER, CARD, FACE = 1, 2, 3


def working_days(year, month, holidays):
    days = []
    for d in range(1, calendar.monthrange(year, month)[1] + 1):
        stamp = "%04d-%02d-%02d" % (year, month, d)
        if calendar.weekday(year, month, d) < 5 and stamp not in holidays:
            days.append(stamp)
    return days


def day_punches(rng, kind):
    """The punches of one working day as (hh, mm, state); kind says what goes wrong."""
    am_in = (7, rng.randint(35, 59))
    am_out = (12, rng.randint(0, 10))
    pm_in = (12, rng.randint(45, 59))
    pm_out = (17, rng.randint(0, 25))
    if kind == "late":
        am_in = (8, rng.randint(5, 40))
    elif kind == "late-after-lunch":
        pm_in = (13, rng.randint(5, 25))
    elif kind == "early":
        pm_out = (16, rng.randint(20, 55))
    punches = [(am_in, IN), (am_out, OUT), (pm_in, IN), (pm_out, OUT)]
    if kind == "forgot":
        del punches[2]  # no punch after lunch
    elif kind == "wrong-mode":
        punches[3] = (pm_out, IN)  # the departure punched as a check-in
    return punches


# What the first employee of a terminal shows, by working day (0-based).
SHOWCASE = {1: "absent", 3: "late", 4: "early", 6: "forgot", 7: "wrong-mode", 9: "late-after-lunch",
            12: "absent", 14: "late"}


def kind_of(rng, first, index):
    if first:
        return SHOWCASE.get(index, "normal")
    r = rng.random()
    for kind, share in (("absent", 0.04), ("late", 0.12), ("late-after-lunch", 0.04), ("early", 0.06),
                        ("forgot", 0.02), ("wrong-mode", 0.01)):
        if r < share:
            return kind
        r -= share
    return "normal"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--month", required=True, help="YYYY-MM")
    parser.add_argument("--ids", required=True, help="enrol numbers, comma separated")
    parser.add_argument("--holidays", default="", help="YYYY-MM-DD list: no punches on these days")
    args = parser.parse_args()
    try:
        year, month = (int(part) for part in args.month.split("-"))
        calendar.monthrange(year, month)
    except (ValueError, calendar.IllegalMonthError):
        sys.exit("demo-punches.py: --month needs YYYY-MM, not %r" % args.month)
    ids = [i.strip() for i in args.ids.split(",") if i.strip()]
    holidays = {h.strip() for h in args.holidays.split(",") if h.strip()}
    days = working_days(year, month, holidays)

    rows = []
    for position, enrol in enumerate(ids):
        rng = random.Random("%s/%s" % (args.month, enrol))
        for index, day in enumerate(days):
            kind = kind_of(rng, position == 0, index)
            if kind == "absent":
                continue
            for (hour, minute), state in day_punches(rng, kind):
                verify = rng.choices((FINGER, FACE, CARD), (8, 3, 1))[0]
                stamp = "%s %02d:%02d:%02d" % (day, hour, minute, rng.randint(0, 59))
                rows.append((stamp, position, enrol, verify, state))
    # A terminal logs its punches as they come.
    rows.sort()
    out = sys.stdout
    out.write("enrol,time,verify,state\n")
    for stamp, _, enrol, verify, state in rows:
        out.write("%s,%s,%d,%d\n" % (enrol, stamp, verify, state))


if __name__ == "__main__":
    main()
