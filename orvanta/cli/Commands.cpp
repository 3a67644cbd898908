/*
 * Builds the fixed table of the command-line program's commands, in the Command shape declared in
 * CliContext.h. Each entry pairs a command's name, its one-line summary and its usage text with
 * the run function declared for it in Commands.h. Callers get the table through commands(), pick
 * an entry, and pass its run function a CliContext; that function's int is the exit status. The
 * table is built once, on the first call, and is never changed afterwards. Only the report entry
 * sets paints, the flag the header ties to running with a GUI application on no display.
 */
#include "Commands.h"
#include "CliContext.h"

namespace orv::cli {

// Returns a reference to a function-local static, so every call sees the same 13 entries in the
// order they are written here. Nothing sorts or filters them, so anything that lists the table
// shows this order.
const std::vector<Command>& commands() {
    // The static is initialised on the first call, and since C++11 that initialisation happens
    // once even when threads race. Each entry is aggregate-initialised in Command's field order:
    // name, summary, usage, run, then paints, which stays false when the fifth value is left out.
    // Every entry except report leaves it out. The usage strings are plain text with embedded
    // newlines, and their detail lines are indented by two spaces. The options named there should
    // match the names each run function passes to allowOnly, because allowOnly refuses any other.
    // The shown run functions also accept --settings, which no usage line names.
    static const std::vector<Command> table = {
        {QStringLiteral("encipher"), QStringLiteral("write an enciphered [Sql_config] section"),
         QStringLiteral("encipher --server HOST --database NAME [--password PASS] [--port N] [--write]\n"
                        "  The password is read from standard input when --password is not given.\n"
                        "  Prints the section; with --write stores it in the settings file instead."),
         &runEncipher},
        {QStringLiteral("check-connection"), QStringLiteral("connect to the database as Orvanta does"),
         QStringLiteral("check-connection"), &runCheckConnection},
        {QStringLiteral("generate"), QStringLiteral("generate the time records of a month"),
         QStringLiteral(
             "generate --month YYYY-MM (--employee ID | --office NAME | --all)\n"
             "  --employee: one employee id (every bio ID the personnel register gives it);\n"
             "  --office: everyone of that office (name or short name) with punches in the month;\n"
             "  --all: everyone with punches in the month."),
         &runGenerate},
        {QStringLiteral("audit"), QStringLiteral("list the manual changes to an employee's month"),
         QStringLiteral(
             "audit --employee ID --month YYYY-MM\n"
             "  Absent, off, added minutes, punch re-labels and verifier changes of the employee,\n"
             "  and holiday changes on days of the month, oldest first."),
         &runAudit},
        {QStringLiteral("download"), QStringLiteral("download the punches of a terminal into the database"),
         QStringLiteral("download --office NAME | --all\n"
                        "  Reads the office's terminal (or every terminal row in turn), stores new punches,\n"
                        "  clears the terminal's log and sets its clock. Exit status 0 when every terminal\n"
                        "  was downloaded, 1 when one failed."),
         &runDownload},
        {QStringLiteral("user"), QStringLiteral("add a verified user account"),
         QStringLiteral("user add --username U --first F --last L --office NAME --email E [--position P]\n"
                        "  The password is read from standard input. The office is found by its name\n"
                        "  or short name. The account can log in at once (no mailed code)."),
         &runUser},
        {QStringLiteral("report"), QStringLiteral("write the Form 48 DTR of an employee or an office as PDF"),
         QStringLiteral("report --employee ID --month YYYY-MM [--mode monthly|first|second] --pdf FILE\n"
                        "       report --month YYYY-MM (--office NAME | --all) [--mode ...] --pdf FILE\n"
                        "  One Letter page per employee, two copies side by side; a batch prints the\n"
                        "  employees with a DTR in the period, in name order, and names the others."),
         &runReport, true},
        {QStringLiteral("terminal"), QStringLiteral("list, add, edit, remove or test the terminal rows"),
         QStringLiteral(
             "terminal list\n"
             "       terminal add --office NAME --address HOST [--port 4370] [--number 1]\n"
             "       terminal edit --office NAME [--address HOST] [--port N] [--number N]\n"
             "       terminal remove --office NAME\n"
             "       terminal test --office NAME\n"
             "  One terminal per office (name or short name). HOST is an IPv4 address or a host name;\n"
             "  the port is 1 to 65535, the machine number 1 to 255. test connects and prints the\n"
             "  terminal's clock, punch count and user count; exit status 1 when it does not answer."),
         &runTerminal},
        {QStringLiteral("payroll"),
         QStringLiteral("compute or post the pay of a period into the payroll database"),
         QStringLiteral(
             "payroll --month YYYY-MM --mode monthly|first|second (--employee ID | --office NAME)\n"
             "        [--pagibig X] [--philhealth Y] [--sss Z] [--post]\n"
             "  Shows each worker's working days, rates, absences, tardiness, gross, tax, deductions\n"
             "  and net pay, and what stops a posting (no dtr_final row, already posted, no working\n"
             "  days, no contract covering the period's first day). The three deductions apply to\n"
             "  every worker (default 0). With --post every worker that can be posted is posted, as\n"
             "  the DTR frame's Save does, and the period's days are locked. Exit status 1 when a\n"
             "  posted period's days could not be locked (the next pick of the worker locks them)."),
         &runPayroll},
        {QStringLiteral("export-dat"),
         QStringLiteral("write a month of punches as a terminal attendance file"),
         QStringLiteral(
             "export-dat --month YYYY-MM --out FILE\n"
             "  Every punch of the month of a bio ID below 5000, by bio ID and time, one line\n"
             "  each, tab-separated, CR LF; written to exactly FILE, replaced only when complete."),
         &runExportDat},
        {QStringLiteral("personnel"),
         QStringLiteral("list the personnel register; copy people between terminals"),
         QStringLiteral(
             "personnel list [--office NAME]\n"
             "       personnel pull --office NAME --bioid N\n"
             "       personnel push --office NAME (--bioid N | --all)\n"
             "  list: bio ID, name, office, status, the fingers and face stored for each person.\n"
             "  pull: reads the person with bio ID N back from the office's terminal (fingers 0-9, face)\n"
             "        into the register rows of that bio ID.\n"
             "  push: writes the person with bio ID N, or everyone registered to the office, with the\n"
             "        stored templates into the office's terminal; progress on standard error. Exit\n"
             "        status 1 when the terminal refused something or the connection failed."),
         &runPersonnel},
        {QStringLiteral("publish"), QStringLiteral("offer a new build of Orvanta to every workstation"),
         QStringLiteral("publish --version V (--url URL [--appname NAME] | --file PATH) [--replace]\n"
                        "  --url: the build lies at URL followed by the program's file name ([upControl]\n"
                        "  Appname, or --appname); it is fetched once here for its SHA-256.\n"
                        "  --file: the build is stored in the database.\n"
                        "  --replace: publish again a version that is already published."),
         &runPublish},
        {QStringLiteral("watch"),
         QStringLiteral("store every punch of the terminals as it is made (a service)"),
         QStringLiteral(
             "watch (--office NAME | --all) [--download-at HH:MM]\n"
             "  Downloads each terminal (its log stored, then cleared), then stores every punch\n"
             "  the terminals announce within a second; reconnects to a terminal or database that\n"
             "  went away. Every day at --download-at (02:00 by default) each terminal is fully\n"
             "  downloaded again, which clears its log. One line per event on standard output;\n"
             "  SIGUSR1 prints a line per terminal; SIGTERM or SIGINT stop it once every punch\n"
             "  taken is stored (exit status 0; 1 when the database did not take them in time)."),
         &runWatch},
    };
    // The reference stays valid for the rest of the program, because the static outlives every
    // caller. Callers can keep it or iterate it at any time.
    return table;
}

} // namespace orv::cli
