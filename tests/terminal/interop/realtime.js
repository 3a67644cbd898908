// Listens for announced punches with node-zklib's getRealTimeLogs, an
// independent public client of the terminal protocol, and prints each as one
// JSON line; ends after COUNT punches (exit 0) or 20 s (exit 1).
//   node realtime.js PORT COUNT
const ZKLib = require('node-zklib');

const pad = (n) => String(n).padStart(2, '0');
const localText = (d) =>
  `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ` +
  `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;

(async () => {
  const zk = new ZKLib('127.0.0.1', Number(process.argv[2]), 10000, 0);
  const want = Number(process.argv[3]);
  await zk.createSocket();
  let seen = 0;
  const giveUp = setTimeout(() => {
    console.error(`node-zklib saw ${seen} of ${want} punches within 20 s`);
    process.exit(1);
  }, 20000);
  await zk.getRealTimeLogs((punch) => {
    seen += 1;
    process.stdout.write(`${JSON.stringify({ userId: punch.userId, time: localText(punch.attTime) })}\n`);
    if (seen === want) {
      clearTimeout(giveUp);
      zk.disconnect().finally(() => process.stdout.write('', () => process.exit(0)));
    }
  });
})().catch((e) => {
  console.error(`node-zklib failed: ${e && (e.message || JSON.stringify(e))}`);
  process.exit(1);
});
