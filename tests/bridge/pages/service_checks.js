// The Shell, Dialog and Notification commands from a page of the
// application's own origin. The question dialogs are answered by the test's
// driver in the order they are asked; the other calls reach the desktop's
// services, which the test replaces with recording ones.
(() => {
  const { report, settle, onLoad } = window.__checks;
  if (window.top !== window) return;

  const call = (module, message) =>
    settle(window.__BRIDGE_INVOKE__('__module', { __bridgeModule: module, message }));
  const ask = (message, extra) => call('Dialog', { cmd: 'askDialog', message, ...extra });

  onLoad(async () => {
    const results = {};
    // One after another: each waits for its answer.
    results.asked = [
      await ask('Fechar o caixa de hoje?', { title: 'Caixa', type: 'WARNING' }),
      await ask('Apagar o rascunho?', { type: 'error' }),
      await ask('Sair sem salvar?', { type: 'question' }),
      await ask('Imprimir a nota?'),
      await ask('Enviar a nota agora?', { title: 'Envio', buttonLabels: ['Enviar', 'Depois'] }),
      await ask('Baixar o relatório?', { title: 'Relatório', buttonLabels: ['Baixar', 'Cancelar'] }),
    ];
    results.open = await call('Shell', { cmd: 'open', path: 'https://erp.example.com/ajuda?tema=notas&x=1#fim' });
    results.openFile = await call('Shell', { cmd: 'open', path: 'file:///etc/passwd' });
    results.openScript = await call('Shell', { cmd: 'open', path: 'javascript:alert(1)' });
    results.openBare = await call('Shell', { cmd: 'open', path: 'https://' });
    results.openWith = await call('Shell', { cmd: 'open', path: 'https://erp.example.com', with: 'bash' });
    results.execute = await call('Shell', { cmd: 'execute', program: 'sh', args: ['-c', 'true'] });
    results.notification = await call('Notification', {
      cmd: 'notification',
      options: { title: 'Nota emitida', body: 'NF 1234 autorizada', icon: '/usr/share/icons/erp.png', sound: 'Default' },
    });
    results.permission = await call('Notification', { cmd: 'requestNotificationPermission' });
    results.granted = await call('Notification', { cmd: 'isNotificationPermissionGranted' });
    results.openDialog = await call('Dialog', { cmd: 'openDialog', options: {} });
    report('results', results);
  });
})();
