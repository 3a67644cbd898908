// node-zklib's bare read of a terminal's punch log: connect, read every
// punch, disconnect. Prints the number read.
//   node bare_read.js PORT
const ZKLib = require('node-zklib');

(async () => {
  const zk = new ZKLib('127.0.0.1', Number(process.argv[2]), 10000, 0);
  await zk.createSocket();
  const logs = await zk.getAttendances();
  await zk.disconnect();
  if (logs.err) throw logs.err;
  process.stdout.write(`${logs.data.length}\n`, () => process.exit(0));
})().catch((e) => {
  console.error(`node-zklib failed: ${e && (e.message || JSON.stringify(e))}`);
  process.exit(1);
});
