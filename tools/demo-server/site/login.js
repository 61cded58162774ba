(function () {
  const form = document.getElementById('formulario');
  const message = document.getElementById('mensagem');
  const button = document.getElementById('entrar');

  function show(text, ok) {
    message.textContent = text;
    message.classList.toggle('ok', Boolean(ok));
    message.hidden = false;
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const usuario = form.usuario.value.trim();
    const senha = form.senha.value;
    if (!usuario || !senha) {
      show('Informe o usuário e a senha.');
      return;
    }
    button.disabled = true;
    try {
      const response = await fetch('/api/login', {
        method: 'POST',
        headers: {'Content-Type': 'application/json'},
        body: JSON.stringify({usuario, senha, empresa: form.empresa.value, lembrar: form.lembrar.checked}),
      });
      const answer = await response.json();
      if (response.ok) show('Bem-vindo, ' + answer.usuario + '! Carregando o painel…', true);
      else show(answer.erro || 'Não foi possível entrar.');
    } catch (error) {
      show('Servidor indisponível. Tente novamente.');
    } finally {
      button.disabled = false;
    }
  });

  document.getElementById('esqueci').addEventListener('click', (event) => {
    event.preventDefault();
    show('Procure o administrador do sistema para redefinir sua senha.', true);
  });

  // Once the page has been drawn, ask whether a session already exists.
  window.addEventListener('load', () => {
    requestAnimationFrame(() => requestAnimationFrame(() => {
      fetch('/api/sessao', {cache: 'no-store'}).catch(() => {});
    }));
  });
})();
